#!/usr/bin/python3
"""Web pages for the browser tests on 127.0.0.1, and beside them a proxy that
asks for basic credentials.

  /page/NAME        the file NAME of the page folder
  /status/N         an HTML page with status N
  /slow/MS/NAME     the file NAME after MS milliseconds
  /redirect?to=P    302 to P
  /auth             401 asking for basic credentials (the web server's own)
  /echo             (GET or POST) a page that shows the query or form body
  /log              what was asked so far, as JSON lines

The proxy port takes absolute URLs of this server only; it answers 407 until
the request carries Proxy-Authorization for alice:s3cret.
Writes "WEBPORT PROXYPORT" to the port file once both listen."""
import base64
import html
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qs

folder, port_file = sys.argv[1], sys.argv[2]
log_lock = threading.Lock()
log = []
PROXY_CREDENTIALS = "Basic " + base64.b64encode(b"alice:s3cret").decode()


class Handler(BaseHTTPRequestHandler):
    via_proxy = False

    def log_message(self, *args):
        pass

    def record(self, path):
        with log_lock:
            log.append({"path": path, "method": self.command, "proxy": self.via_proxy,
                        "agent": self.headers.get("User-Agent", ""),
                        "authorization": self.headers.get("Authorization", ""),
                        "proxyAuthorization": self.headers.get("Proxy-Authorization", "")})

    def send(self, status, body, content_type="text/html; charset=utf-8", headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the browser went elsewhere

    def serve_file(self, name):
        path = os.path.join(folder, os.path.basename(name))
        if not os.path.isfile(path):
            return self.send(404, "<html><head><title>Not found</title></head><body>No page</body></html>")
        with open(path, "rb") as f:
            self.send(200, f.read())

    def route(self, body=b""):
        parts = urlsplit(self.path)
        path = parts.path
        self.record(path + ("?" + parts.query if parts.query else ""))
        pieces = path.strip("/").split("/")
        if pieces[0] == "page" and len(pieces) == 2:
            return self.serve_file(pieces[1])
        if pieces[0] == "status" and len(pieces) == 2:
            n = int(pieces[1])
            return self.send(n, "<html><head><title>Status %d</title></head><body><p id='code'>Error %d</p>"
                                "</body></html>" % (n, n))
        if pieces[0] == "slow" and len(pieces) == 3:
            time.sleep(int(pieces[1]) / 1000.0)
            return self.serve_file(pieces[2])
        if pieces[0] == "redirect":
            target = parse_qs(parts.query).get("to", ["/page/form.html"])[0]
            return self.send(302, "", headers=[("Location", target)])
        if pieces[0] == "auth":
            return self.send(401, "<html><head><title>Sign in</title></head><body>Sign in</body></html>",
                             headers=[("WWW-Authenticate", 'Basic realm="pages"')])
        if pieces[0] == "echo":
            text = body.decode("utf-8", "replace") if body else parts.query
            return self.send(200, "<html><head><title>Echo</title></head><body><p id='echo'>%s</p></body></html>"
                             % html.escape(text))
        if pieces[0] == "log":
            with log_lock:
                lines = "".join(json.dumps(entry) + "\n" for entry in log)
            return self.send(200, lines, "text/plain; charset=utf-8")
        return self.send(404, "<html><head><title>Not found</title></head><body>No route</body></html>")

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        self.route()

    def do_POST(self):
        self.route(self.read_body())


class ProxyHandler(Handler):
    via_proxy = True

    def proxied(self):
        if self.headers.get("Proxy-Authorization", "") != PROXY_CREDENTIALS:
            if self.command == "POST":
                self.read_body()
            self.record(urlsplit(self.path).path)
            return self.send(407, "<html><head><title>Proxy</title></head><body>Proxy sign-in</body></html>",
                             headers=[("Proxy-Authenticate", 'Basic realm="proxy"')])
        parts = urlsplit(self.path)
        if parts.hostname != "127.0.0.1" or parts.port != web.server_address[1]:
            return self.send(502, "only this server")
        self.path = parts.path + ("?" + parts.query if parts.query else "")
        return self.route(self.read_body() if self.command == "POST" else b"")

    def do_GET(self):
        self.proxied()

    def do_POST(self):
        self.proxied()


web = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
proxy = ThreadingHTTPServer(("127.0.0.1", 0), ProxyHandler)
web.daemon_threads = proxy.daemon_threads = True
threading.Thread(target=proxy.serve_forever, daemon=True).start()
with open(port_file + ".tmp", "w") as f:
    f.write("%d %d\n" % (web.server_address[1], proxy.server_address[1]))
os.rename(port_file + ".tmp", port_file)
web.serve_forever()
