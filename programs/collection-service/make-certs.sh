#!/usr/bin/env bash
# Makes a private CA and a server certificate signed by it, for the local
# collection service. Nothing made here is ever committed.
#
#   make-certs.sh FOLDER [SUBJECT_ALT_NAMES]
#
# FOLDER receives ca.pem (the bundle a client trusts), ca.key, server.pem and
# server.key. SUBJECT_ALT_NAMES defaults to "IP:127.0.0.1,DNS:localhost".
set -euo pipefail
out=${1:?usage: make-certs.sh FOLDER [SUBJECT_ALT_NAMES]}
san=${2:-IP:127.0.0.1,DNS:localhost}
mkdir -p "$out"
umask 077
cd "$out"
openssl ecparam -name prime256v1 -genkey -noout -out ca.key 2>/dev/null
openssl req -x509 -new -key ca.key -sha256 -days 30 -subj "/CN=Quillet test collection CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out ca.pem 2>/dev/null
openssl ecparam -name prime256v1 -genkey -noout -out server.key 2>/dev/null
openssl req -new -key server.key -subj "/CN=collection-service" -out server.csr 2>/dev/null
cat > server.ext <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=$san
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days 30 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl
chmod 644 ca.pem server.pem
