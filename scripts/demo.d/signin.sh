#!/usr/bin/env bash
# The sign-in part of the main job: one account sign-in through the sign-in
# library against the local account service (HTTPS, its own CA, oauthlib
# checking every signature). The demo types the test user into the sign-in
# page itself, offscreen; with BY_HAND=1 and a display, a person does.
# Expects top, build, work and py in the environment (scripts/demo sets them).
set -euo pipefail
: "${top:?}" "${build:?}" "${work:?}" "${py:?}"
dir="$work/signin"
mkdir -p "$dir"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# The build's production consumer (test values of the deployment settings).
cache="$build/CMakeCache.txt"
key=$(sed -n 's/^MIRAVANE_PRODUCTION_CONSUMER_KEY:STRING=//p' "$cache")
user="demo@tessarin.invalid"
password="demo-password"
guid="{5D3A0F6E-2B1C-4E7A-9F80-3C6B1D2E4A57}"
# The service is told the plain secret that the build holds enciphered.
secret='pR0d+Secret/Value=ForTests0nly4a7c9e1b3d'

bash "$top/programs/collection-service/make-certs.sh" "$dir/certs"
"$py" "$top/programs/account-service/account_service.py" --cert "$dir/certs/server.pem" \
  --key "$dir/certs/server.key" --port 0 --port-file "$dir/port" --consumer "$key:$secret" \
  --user "$user" --password "$password" --guid "$guid" --log "$dir/requests.jsonl" \
  >"$dir/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
[ -s "$dir/port" ] || { cat "$dir/service.log"; echo "demo: the account service did not start" >&2; exit 1; }
base="https://127.0.0.1:$(cat "$dir/port")"
echo "== sign-in against the local account service $base"

# The library reads its addresses from Miravane.ini in a private temporary
# folder, and trusts the service's CA through MIRAVANE_CA_BUNDLE.
mkdir -m 700 -p "$dir/tmp"
cat >"$dir/tmp/Miravane.ini" <<INI
[VorqQt_Brisel]
requestEndPoint=$base/OAuth/RequestToken
userAuthURL=$base/OAuth/Authorize
UserAccessTokens=$base/OAuth/AccessToken
userAccessAllow=$base/OAuth/Allow
restApiUrl=$base/api/accounts/v1/user/
secondstimeOut=20
INI
chmod 600 "$dir/tmp/Miravane.ini"

export TMPDIR="$dir/tmp" MIRAVANE_CA_BUNDLE="$dir/certs/ca.pem" XDG_RUNTIME_DIR="$dir/tmp"
status=0
if [ "${BY_HAND:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
  echo "  sign in as $user with the password $password"
  "$build/bin/miravane-signin" --window-title "Sign in to Tessarin" 2>"$dir/signin.log" | sed 's/^/  /' || status=$?
else
  printf '%s\n%s\n' "$user" "$password" | QT_QPA_PLATFORM=offscreen \
    "$build/bin/miravane-signin" --fill --window-title "Sign in to Tessarin" 2>"$dir/signin.log" | sed 's/^/  /' || status=$?
fi
echo "  signed requests and the service's signature check:" \
  $("$py" -c 'import json,sys; print(", ".join(e["endpoint"] + (" ok" if e["verified"] else " rejected") for e in map(json.loads, open(sys.argv[1])) if "verified" in e))' "$dir/requests.jsonl")
[ "$status" -eq 0 ] || { tail -20 "$dir/signin.log" >&2; exit "$status"; }
