"""An HTTP (or HTTPS) server for the toolkit's tests: the URI directory and
the maker's web-service host.

Usage: wizard_peer.py PORT_FILE [--bind ADDR] [--port N] [--reply FILE]
                      [--cert CERT --key KEY]
Listens on ADDR (default 127.0.0.1) and port N (default: a free one), writes
the port to PORT_FILE once it listens and one line per request to
PORT_FILE.log (the path and query). Every GET is answered 200 with the
bytes of FILE as they are at that moment (empty when there is none).
"""
import argparse
import http.server
import os
import ssl
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--reply", default="")
    parser.add_argument("--cert", default="")
    parser.add_argument("--key", default="")
    args = parser.parse_args()
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            with lock, open(args.port_file + ".log", "a") as log:
                log.write(self.path + "\n")
            body = b""
            if args.reply and os.path.exists(args.reply):
                with open(args.reply, "rb") as f:
                    body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    server = http.server.ThreadingHTTPServer((args.bind, args.port), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    open(args.port_file + ".log", "a").close()
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
