#!/usr/bin/python3
"""A small HTTPS server for the blocking GET tests: answers every GET with
the status given on the command line, records each request's User-Agent and
Pragma headers in a file, and writes its port to a port file.

    https_server.py CERT KEY PORT_FILE RECORD_FILE STATUS
"""
import ssl
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

cert, key, port_file, record_file, status = sys.argv[1:6]


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(record_file, "a") as f:
            f.write("%s|%s|%s\n" % (self.path, self.headers.get("User-Agent"), self.headers.get("Pragma")))
        body = b"root"
        self.send_response(int(status))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
