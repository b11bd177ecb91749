#!/usr/bin/env bash
# Makes the enciphered form of a consumer secret for the deployment settings
# MIRAVANE_*_CONSUMER_SECRET_ENCIPHERED (Crypto++'s legacy password-based
# encryption with a MAC, 160 hexadecimal characters for a secret of 36 to 43
# characters). The pass phrase and the secret are read from standard input,
# one line each:
#
#   printf '%s\n%s\n' "$PASS_PHRASE" "$SECRET" | encipher-secret.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool_dir=$(mktemp -d "${TMPDIR:-/tmp}/encipher-secret-XXXXXX")
trap 'rm -rf "$tool_dir"' EXIT
g++ -std=c++17 -O1 -o "$tool_dir/encipher_secret" "$here/encipher_secret.cpp" -lcrypto++
"$tool_dir/encipher_secret"
