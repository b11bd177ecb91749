"""A plain-HTTP forward proxy on 127.0.0.1 that asks for basic credentials,
for the test of a 407 on the response itself. Unlike tinyproxy it reads the
whole request before refusing it, so the client sees the 407.

Usage: http_auth_proxy.py PORT_FILE USER PASSWORD [SCHEMES]
SCHEMES are the schemes offered in the 407, comma-separated in the order of
their Proxy-Authenticate headers (default "Basic"); only the right basic
credentials pass, and the right digest ones when Digest is offered. Writes the port to PORT_FILE once it listens; appends one
line per request to PORT_FILE.log: "407" or "forwarded", and to
PORT_FILE.auth the scheme of the request's Proxy-Authorization ("-": none).
"""
import base64
import hashlib
import http.client
import http.server
import os
import re
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    expected = ""
    port_file = ""
    offered = ["Basic"]

    def note(self, what, log=".log"):
        with open(self.port_file + log, "a") as f:
            f.write(what + "\n")

    def relay(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        authorization = self.headers.get("Proxy-Authorization", "")
        self.note(authorization.split(" ", 1)[0] or "-", ".auth")
        if authorization != self.expected and not self.digest_passes(authorization):
            self.note("407")
            page = b"proxy authentication required"
            self.send_response(407)
            for scheme in self.offered:
                challenge = {"Basic": 'Basic realm="test"',
                             "Digest": 'Digest realm="test", nonce="4f2a9c", qop="auth"'}.get(scheme, scheme)
                self.send_header("Proxy-Authenticate", challenge)
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        target = urllib.parse.urlsplit(self.path)
        headers = {k: v for k, v in self.headers.items()
                   if k.lower() not in ("proxy-authorization", "proxy-connection", "connection")}
        conn = http.client.HTTPConnection(target.hostname, target.port or 80, timeout=30)
        path = target.path + ("?" + target.query if target.query else "")
        conn.request(self.command, path, body=body, headers=headers)
        reply = conn.getresponse()
        data = reply.read()
        self.note("forwarded")
        self.send_response(reply.status)
        for k, v in reply.getheaders():
            if k.lower() not in ("transfer-encoding", "connection", "content-length"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        conn.close()

    def digest_passes(self, authorization):
        if "Digest" not in self.offered or not authorization.startswith("Digest "):
            return False
        fields = dict((k.strip(), v.strip().strip('"'))
                      for k, v in (part.split("=", 1) for part in
                                   re.findall(r'\w+=(?:"[^"]*"|[^,]+)', authorization[7:])))
        md5 = lambda text: hashlib.md5(text.encode()).hexdigest()
        ha1 = md5("%s:test:%s" % (self.user, self.password))
        ha2 = md5("%s:%s" % (self.command, fields.get("uri", "")))
        expected = md5(":".join([ha1, fields.get("nonce", ""), fields.get("nc", ""), fields.get("cnonce", ""),
                                 fields.get("qop", ""), ha2]))
        return fields.get("username") == self.user and fields.get("nonce") == "4f2a9c" and \
            fields.get("response") == expected

    do_GET = relay
    do_POST = relay

    def log_message(self, *args):
        pass


def main():
    port_file, user, password = sys.argv[1:4]
    Handler.expected = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
    Handler.user, Handler.password = user, password
    Handler.port_file = port_file
    if len(sys.argv) > 4:
        Handler.offered = sys.argv[4].split(",")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
