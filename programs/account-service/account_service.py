#!/usr/bin/python3
"""Local stand-in for the account service that the sign-in library talks to.

An HTTPS OAuth 1.0a provider: temporary credentials, the sign-in page, the
allow address, the access token and the user lookup. oauthlib checks the
signature, timestamp and nonce of every signed request; a request that fails
is answered with HTTP 401 and an "xoauth_problem" body, as the real service
does. See README.md for the command line and the control file.
"""
import argparse
import html
import json
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauthlib.oauth1 import RequestValidator
from oauthlib.oauth1.rfc5849 import errors
from oauthlib.oauth1.rfc5849.endpoints import AccessTokenEndpoint, RequestTokenEndpoint

TOKEN_ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def new_token(length=24):
    # Tokens carry a "+" on purpose: the client must send it back intact.
    half = length // 2
    pick = lambda n: "".join(secrets.choice(TOKEN_ALPHABET) for _ in range(n))
    return pick(half) + "+" + pick(length - half - 1)


class Store:
    def __init__(self, consumers, user, password, guid):
        self.lock = threading.Lock()
        self.consumers = consumers          # key -> secret
        self.user, self.password, self.guid = user, password, guid
        self.request_tokens = {}            # token -> {"secret", "client", "authorized", "verifier"}
        self.nonces = set()
        self.counts = {}


class Validator(RequestValidator):
    def __init__(self, store):
        super().__init__()
        self.store = store

    # Formats: the consumer keys are GUID text and the tokens hold a "+",
    # both outside oauthlib's default character set.
    def check_client_key(self, client_key):
        return bool(client_key)

    def check_request_token(self, request_token):
        return bool(request_token)

    def check_verifier(self, verifier):
        return bool(verifier)

    @property
    def enforce_ssl(self):
        return True

    @property
    def dummy_client(self):
        return "dummy-client"

    @property
    def dummy_request_token(self):
        return "dummy-token"

    def validate_client_key(self, client_key, request):
        return client_key in self.store.consumers

    def get_client_secret(self, client_key, request):
        return self.store.consumers.get(client_key, "dummy-secret")

    def validate_timestamp_and_nonce(self, client_key, timestamp, nonce, request, request_token=None,
                                     access_token=None):
        key = (client_key, timestamp, nonce, request_token)
        with self.store.lock:
            if key in self.store.nonces:
                return False
            self.store.nonces.add(key)
        return True

    def validate_requested_realms(self, client_key, realms, request):
        return True

    def validate_redirect_uri(self, client_key, redirect_uri, request):
        return redirect_uri == "oob"

    def get_default_realms(self, client_key, request):
        return []

    def validate_request_token(self, client_key, token, request):
        entry = self.store.request_tokens.get(token)
        return entry is not None and entry["client"] == client_key

    def get_request_token_secret(self, client_key, token, request):
        entry = self.store.request_tokens.get(token)
        return entry["secret"] if entry else "dummy-secret"

    def validate_verifier(self, client_key, token, verifier, request):
        # The client sends the temporary token secret as its verifier; it
        # counts only after the user signed in on the page.
        entry = self.store.request_tokens.get(token)
        return bool(entry and entry["authorized"] and secrets.compare_digest(verifier, entry["secret"]))


class Service:
    def __init__(self, args):
        consumers = {}
        for pair in args.consumer:
            key, _, secret = pair.partition(":")
            consumers[key] = secret
        self.store = Store(consumers, args.user, args.password, args.guid)
        self.validator = Validator(self.store)
        self.request_endpoint = RequestTokenEndpoint(self.validator)
        self.access_endpoint = AccessTokenEndpoint(self.validator)
        self.control_path = args.control
        self.log_path = args.log
        self.log_lock = threading.Lock()

    def control(self):
        if not self.control_path or not os.path.exists(self.control_path):
            return {}
        with open(self.control_path) as f:
            return json.load(f)

    def log(self, record):
        if not self.log_path:
            return
        with self.log_lock, open(self.log_path, "a") as f:
            f.write(json.dumps(record) + "\n")

    def count(self, name):
        with self.store.lock:
            self.store.counts[name] = self.store.counts.get(name, 0) + 1
            return self.store.counts[name]


def problem_body(request, exc=None):
    log = getattr(request, "validator_log", {}) if request is not None else {}
    if exc is not None:
        text = str(exc.description or "")
        if "timestamp" in text.lower():
            return "xoauth_problem=system_error&xoauth_additional_error_info=timestamp_mismatch"
        return "xoauth_problem=parameter_absent&xoauth_problem_advice=" + urllib.parse.quote(text)
    if log.get("client") is False:
        return "xoauth_problem=consumer_key_unknown"
    if log.get("resource_owner") is False:
        return "xoauth_problem=token_rejected"
    if log.get("verifier") is False:
        return "xoauth_problem=permission_denied"
    if log.get("signature") is False:
        return "xoauth_problem=signature_invalid"
    return "xoauth_problem=nonce_used"


PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sign in</title>
<style>
 body {{ font-family: sans-serif; margin: 0; background: #ffffff; color: #23272e; width: 380px; }}
 .box {{ padding: 18px 24px 16px 24px; }}
 h1 {{ font-size: 17px; font-weight: 600; margin: 0 0 4px 0; }}
 p.lead {{ font-size: 12px; color: #5a6270; margin: 0 0 14px 0; }}
 label {{ display: block; font-size: 12px; margin: 8px 0 3px 0; }}
 input.text {{ width: 320px; padding: 6px; font-size: 13px; border: 1px solid #b8bec8; border-radius: 3px; }}
 button {{ margin-top: 14px; padding: 7px 18px; font-size: 13px; background: #2f6fdf; color: #fff;
          border: 0; border-radius: 3px; }}
 .error {{ color: #b3261e; font-size: 12px; margin: 0 0 6px 0; }}
 .links {{ font-size: 11px; margin-top: 14px; color: #5a6270; }}
 .links a {{ color: #2f6fdf; }}
</style></head>
<body><div class="box">
<h1>Sign in to your account</h1>
<p class="lead">Use the e-mail address and password of your Tessarin account.</p>
{error}
<form id="signin" method="post" action="/OAuth/Authorize">
<input type="hidden" name="oauth_token" value="{token}">
<label for="username">E-mail address</label>
<input class="text" id="username" name="username" type="text" value="">
<label for="password">Password</label>
<input class="text" id="password" name="password" type="password" value="">
<br><button id="signin-button" type="submit">Sign in</button>
</form>
<div class="links"><a id="help" href="{base}/help" target="_blank">Forgot your password?</a> &middot;
<a id="support" href="mailto:support@tessarin.invalid">Contact support</a> &middot;
<a id="terms" href="{base}/terms">Terms of use</a></div>
</div></body></html>
"""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None

    def log_message(self, fmt, *args):
        sys.stderr.write("account-service: " + (fmt % args) + "\n")

    def base(self):
        host = self.headers.get("Host", "127.0.0.1")
        return "https://" + host

    def send(self, status, body, content_type="text/plain; charset=utf-8", headers=None):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length).decode("utf-8") if length else ""

    def oauth_request(self, body):
        uri = self.base() + self.path
        headers = {k: v for k, v in self.headers.items()}
        return uri, headers

    def record(self, endpoint, **extra):
        parsed = urllib.parse.urlsplit(self.path)
        entry = {"endpoint": endpoint, "method": self.command, "path": parsed.path, "query": parsed.query,
                 "accept_language": self.headers.get("Accept-Language"),
                 "headers": sorted(name.lower() for name in self.headers.keys()), "time": time.time()}
        entry.update(extra)
        self.service.log(entry)

    def override(self, name):
        """A reply from the control file for this endpoint, after its delay."""
        spec = self.service.control().get(name)
        if not spec:
            return None
        if spec.get("delay"):
            time.sleep(float(spec["delay"]))
        if "body" in spec or "status" in spec:
            return int(spec.get("status", 200)), spec.get("body", "")
        return None

    # Signed requests ---------------------------------------------------

    def signed(self, name, endpoint, validate, on_valid):
        body = self.read_body()
        uri, headers = self.oauth_request(body)
        request = None
        try:
            request = endpoint._create_request(uri, self.command, body, headers)
            valid, request = validate(request)
            problem = None if valid else problem_body(request)
        except errors.OAuth1Error as exc:
            valid, problem = False, problem_body(request, exc)
        params = sorted(k for k, _ in (request.params if request is not None else []) if not k.startswith("oauth_"))
        extras = {k: v for k, v in (request.params if request is not None else []) if not k.startswith("oauth_")}
        self.record(name, verified=valid, problem=problem, params=params, extras=extras,
                    token=getattr(request, "resource_owner_key", None))
        forced = self.override(name)
        if not valid:
            self.send(401, problem)
            return
        if forced is not None:
            self.send(forced[0], forced[1])
            return
        status, reply, ctype = on_valid(request)
        self.send(status, reply, ctype)

    def request_token(self):
        def on_valid(request):
            control = self.service.control()
            token = new_token()
            secret = "" if control.get("empty_secret") else new_token(32).replace("+", "")
            with self.service.store.lock:
                self.service.store.request_tokens[token] = {"secret": secret, "client": request.client_key,
                                                            "authorized": False}
            quote = (lambda v: urllib.parse.quote(v, safe="")) if control.get("encode_tokens") else (lambda v: v)
            reply = "oauth_token=%s&oauth_token_secret=%s&oauth_callback_confirmed=true" % (quote(token),
                                                                                            quote(secret))
            if "repeat_token" in control:
                reply += "&oauth_token=" + control["repeat_token"]
            return 200, reply, "application/x-www-form-urlencoded"
        self.signed("RequestToken", self.service.request_endpoint,
                    self.service.request_endpoint.validate_request_token_request, on_valid)

    def access_token(self):
        store = self.service.store

        def on_valid(request):
            reply = "oauth_token=%s&oauth_token_secret=%s&x_oauth_user_guid=%s" % (
                new_token(), new_token(32).replace("+", ""), store.guid)
            return 200, reply, "application/x-www-form-urlencoded"
        self.signed("AccessToken", self.service.access_endpoint,
                    self.service.access_endpoint.validate_access_token_request, on_valid)

    def user(self, guid):
        store = self.service.store

        def on_valid(request):
            if guid != store.guid:
                return 404, "xoauth_problem=user_unknown", "text/plain"
            xml = ('<?xml version="1.0" encoding="utf-8"?>\n<User xmlns="urn:tessarin:accounts">'
                   "<UserName>%s</UserName><KivoGuid>%s</KivoGuid></User>\n") % (
                       html.escape(store.user), html.escape(store.guid))
            return 200, xml, "application/xml; charset=utf-8"
        # The lookup is signed like the access-token request (token and verifier).
        self.signed("User", self.service.access_endpoint,
                    self.service.access_endpoint.validate_access_token_request, on_valid)

    # The page flow -----------------------------------------------------

    def authorize_page(self, query, error=""):
        params = urllib.parse.parse_qs(query, keep_blank_values=True)
        token = params.get("oauth_token", [""])[0]
        store = self.service.store
        n = self.service.count("authorize")
        problem_pages = int(self.service.control().get("problem_pages", 0))
        self.record("Authorize", token=token, known=token in store.request_tokens, page=n)
        spec = self.service.control().get("Authorize")
        if spec:
            self.send(int(spec.get("status", 200)), spec.get("body", ""), "text/html; charset=utf-8")
            return
        if n <= problem_pages or token not in store.request_tokens:
            self.send(200, "<html><body><p>The sign-in could not go on.</p>"
                           "<p>xoauth_problem=token_rejected</p></body></html>", "text/html; charset=utf-8")
            return
        self.send(200, PAGE.format(token=html.escape(token, quote=True), base=self.base(), error=error),
                  "text/html; charset=utf-8")

    def authorize_submit(self):
        form = urllib.parse.parse_qs(self.read_body(), keep_blank_values=True)
        token = form.get("oauth_token", [""])[0]
        user = form.get("username", [""])[0]
        password = form.get("password", [""])[0]
        store = self.service.store
        ok = (token in store.request_tokens and secrets.compare_digest(user, store.user)
              and secrets.compare_digest(password, store.password))
        self.record("AuthorizeSubmit", token=token, accepted=ok)
        if not ok:
            query = urllib.parse.urlencode({"oauth_token": token})
            self.authorize_page(query, '<p class="error">The e-mail address or the password is not right.</p>')
            return
        with store.lock:
            store.request_tokens[token]["authorized"] = True
        location = "/OAuth/Allow?" + urllib.parse.urlencode({"oauth_token": token, "oauth_verifier": new_token()})
        self.send(302, "", headers={"Location": location})

    def allow(self):
        self.record("Allow")
        control = self.service.control()
        if control.get("allow") == "drop":
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if control.get("allow") == "stall":
            # The head and a little of the body, then nothing more.
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", "8000")
            self.end_headers()
            self.wfile.write(b"<html><body><p>You are signed in.</p>" + b" " * 2000)
            self.wfile.flush()
            time.sleep(120)
            return
        if self.service.count("allow") <= int(control.get("allow_problem_pages", 0)):
            self.send(200, "<html><body><p>xoauth_problem=token_expired</p></body></html>",
                      "text/html; charset=utf-8")
            return
        self.send(200, "<html><body style='font-family:sans-serif'><p>You are signed in.</p></body></html>",
                  "text/html; charset=utf-8")

    def do_GET(self):
        parsed = urllib.parse.urlsplit(self.path)
        if parsed.path == "/OAuth/Authorize":
            self.authorize_page(parsed.query)
        elif parsed.path == "/OAuth/Allow":
            self.allow()
        elif parsed.path.startswith("/api/accounts/v1/user/"):
            self.user(urllib.parse.unquote(parsed.path[len("/api/accounts/v1/user/"):]))
        elif parsed.path in ("/", "/help", "/terms"):
            self.record("Page")
            self.send(200, "<html><body><p>Tessarin accounts</p></body></html>", "text/html; charset=utf-8")
        else:
            self.send(404, "not found")

    def do_POST(self):
        parsed = urllib.parse.urlsplit(self.path)
        if parsed.path == "/OAuth/RequestToken":
            self.request_token()
        elif parsed.path == "/OAuth/AccessToken":
            self.access_token()
        elif parsed.path == "/OAuth/Authorize":
            self.authorize_submit()
        else:
            self.send(404, "not found")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True, help="server certificate (PEM)")
    parser.add_argument("--key", required=True, help="server key (PEM)")
    parser.add_argument("--host", default="127.0.0.1", help="local address to listen on")
    parser.add_argument("--port", type=int, default=0, help="port; 0 picks a free one")
    parser.add_argument("--port-file", help="file that receives the port once the service listens")
    parser.add_argument("--consumer", action="append", required=True, metavar="KEY:SECRET",
                        help="an accepted consumer (repeatable)")
    parser.add_argument("--user", default="demo@tessarin.invalid", help="the test user's sign-in name")
    parser.add_argument("--password", default="demo-password", help="the test user's password")
    parser.add_argument("--guid", default="{5D3A0F6E-2B1C-4E7A-9F80-3C6B1D2E4A57}", help="the test user's GUID")
    parser.add_argument("--control", help="JSON file read on every request (see README.md)")
    parser.add_argument("--log", help="file that receives one JSON line per request")
    parser.add_argument("--watch-pid", type=int, help="end the service when this process has gone")
    args = parser.parse_args()

    if args.watch_pid:
        # A test that starts the service detached may be killed before it can
        # stop it; the service then goes on its own instead of lingering.
        def watch(pid):
            while True:
                time.sleep(0.5)
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    os._exit(0)
                except PermissionError:
                    pass
        threading.Thread(target=watch, args=(args.watch_pid,), daemon=True).start()

    Handler.service = Service(args)
    server = ThreadingHTTPServer((args.host, args.port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake runs in the request thread, so a client that gives up on
    # the certificate never holds up the others.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(server.server_address[1]))
        os.replace(tmp, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
