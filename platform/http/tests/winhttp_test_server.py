"""An HTTP (or, given a certificate and key, HTTPS) server on 127.0.0.1 for
the tests of the WinHTTP-style requests and the web-service queries.

Usage: winhttp_test_server.py PORT_FILE [CERT KEY]
Writes its port to PORT_FILE once it listens, and one line per request to
PORT_FILE.log: "<path and query> ua=<User-Agent>".

Paths:
  /status/<n>[/...]  answers status n with the body "status <n>"
  /empty             200 with an empty body
  /bytes             200 with the bytes  a b NUL c d, then "é" in UTF-8
  /big/<n>           200 with n bytes "0123456789..." repeated
  /slow/<ms>         waits, then 200 "slow"
  /redirect          302 to /status/200/redirected
  /trickle/<n>/<ms>  200 with n bytes "x", one every ms milliseconds
  anything else      200 with "path=<path and query>"
"""
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = ""
    lock = threading.Lock()

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", "text/plain")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with self.lock, open(self.log_path, "a") as f:
            f.write("%s ua=%s\n" % (self.path, self.headers.get("User-Agent", "")))
        parts = self.path.split("?", 1)[0].split("/")
        if len(parts) > 2 and parts[1] == "status":
            code = int(parts[2])
            self.answer(code, ("status %d" % code).encode())
        elif self.path == "/empty":
            self.answer(200, b"")
        elif self.path == "/bytes":
            self.answer(200, b"ab\x00cd" + "\u00e9".encode("utf-8"))
        elif len(parts) > 2 and parts[1] == "big":
            n = int(parts[2])
            self.answer(200, (b"0123456789" * (n // 10 + 1))[:n])
        elif len(parts) > 2 and parts[1] == "slow":
            time.sleep(int(parts[2]) / 1000.0)
            self.answer(200, b"slow")
        elif len(parts) > 3 and parts[1] == "trickle":
            n, pause = int(parts[2]), int(parts[3]) / 1000.0
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            try:
                for _ in range(n):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(pause)
            except OSError:
                pass  # the client gave up
        elif self.path == "/redirect":
            self.answer(302, b"", [("Location", "/status/200/redirected")])
        else:
            self.answer(200, ("path=" + self.path).encode())

    def log_message(self, *args):
        pass


def main():
    port_file = sys.argv[1]
    Handler.log_path = port_file + ".log"
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    open(Handler.log_path, "a").close()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


main()
