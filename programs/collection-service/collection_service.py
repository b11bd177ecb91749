#!/usr/bin/python3
"""Local collection service for the usage library's tests and demos.

An HTTPS server that receives the library's multipart upload, checks every
field and the payload archive, stores what it received and answers with a
configurable reply frame. Only the Python standard library is used.

Each request is stored in STORE/NNNN/:
  request.json   what was received and what the checks found ("problems")
  body.bin       the request body as it arrived
  payload.zip    the "UsageFile" part, when there is one
  entries/       the archive's entries; transcripts (".utt") are unscrambled
                 with --file-key when it is given

With --file-key the service also keeps its collection of transcripts, one
copy of each: STORE/transcripts/GUID.utt, named by the "guid" attribute of
the transcript's root. A transcript that arrives again (the library sends
at least once: a pass killed after the upload sends it again) is counted as
a duplicate instead of being kept twice; STORE/collection.txt holds the
counts ("transcripts N", "duplicates N"). Transcripts of requests that are
answered with anything but HTTP 200 are not taken in.

The reply is read from the --reply file (JSON) on every request, so a test
can change it between uploads:
  {"http_status": 200, "body": "<?xml ...", "delay": 0.0,
   "sequence": [{...}, {...}]}
"sequence" entries override the top-level values for request 1, 2, ...; the
last entry stays in force. "{session}" in the body is replaced by the
request's session id; "pad": N sends N blanks after the body. Without a
file every request gets status 199.
"""

import argparse
import email.parser
import email.policy
import io
import json
import os
import re
import ssl
import sys
import threading
import time
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BOUNDARY = "-------------------------------ceb3bc13bbea0941a04b2f8226f5d7ea"

# The fields of a request, in the order they must arrive.
FIELDS = [
    "TSRN_LOGIN", "PROD_LANG", "SERIAL_NUM", "VORQ_COUNTRY", "RELEASE_TYPE",
    "PROD_LINE_ID", "RELEASE_ID", "LIC_PROD_LINE_ID", "LIC_RELEASE_ID",
    "LIC_RELEASE_TYPE", "PROGRAM_TYPE", "NT_LOGIN", "OS_LOCALE_ID", "GMT_OFFSET",
    "UT_COMP_VER", "CLIENT_MODE", "MACHINE_NAME", "HIDDEN_PARAM_1",
    "HIDDEN_PARAM_2", "HIDDEN_PARAM_3", "PAYLOAD_PRESENT",
]
INTEGER_FIELDS = {"GMT_OFFSET", "CLIENT_MODE", "PAYLOAD_PRESENT"}
NOT_EMPTY_FIELDS = {"TSRN_LOGIN", "PROGRAM_TYPE", "PROD_LINE_ID", "RELEASE_ID",
                    "UT_COMP_VER", "HIDDEN_PARAM_1", "HIDDEN_PARAM_2",
                    "HIDDEN_PARAM_3"}

DEFAULT_BODY = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                "<UT_RESPONSE><REQ_SESSION_ID>{session}</REQ_SESSION_ID>"
                "<REQ_STATUS_CODE>199</REQ_STATUS_CODE>"
                "<EXT_DEP_STATUS_CODE>0</EXT_DEP_STATUS_CODE>"
                "<EXT_DEP_EXCEPTION_MSG>OK</EXT_DEP_EXCEPTION_MSG></UT_RESPONSE>\n")

MAX_BODY = 64 * 1024 * 1024

# The root's "guid" attribute: the braced GUID text every written transcript
# gets anew, so a second copy with the same one is the same write again.
GUID_ATTRIBUTE = re.compile(rb'<transcript\b[^>]*?\sguid="(\{[0-9A-Fa-f-]{36}\})"')


def unscramble(data, key):
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


def check_request(headers, body):
    """Returns (fields, payload, problems): the fields in arrival order as
    [name, value] pairs, the payload part (filename, content type, bytes)
    or None, and a list of what is wrong with the request."""
    problems = []
    content_type = headers.get("Content-Type", "")
    expected = "multipart/form-data; boundary=" + BOUNDARY
    if content_type != expected:
        problems.append("Content-Type is %r, expected %r" % (content_type, expected))
    if not body.startswith(b"--" + BOUNDARY.encode() + b"\r\n"):
        problems.append("body does not begin with the boundary line")
    if not body.endswith(b"--" + BOUNDARY.encode() + b"--"):
        problems.append("body does not end with the closing delimiter")

    head = ("Content-Type: multipart/form-data; boundary=%s\r\nMIME-Version: 1.0\r\n\r\n"
            % BOUNDARY).encode()
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    if not message.is_multipart():
        problems.append("body is not a multipart message")
        return [], None, problems
    if message.defects:
        problems.append("multipart defects: %s" % [str(d) for d in message.defects])
    if message.preamble:
        problems.append("text before the first part")
    if message.epilogue:
        problems.append("text after the closing delimiter")

    fields = []
    payload = None
    for index, part in enumerate(message.get_payload()):
        disposition = part.get("Content-Disposition", "")
        name = part.get_param("name", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        if name == "UsageFile":
            if index != len(FIELDS):
                problems.append("UsageFile is part %d, expected part %d" % (index + 1, len(FIELDS) + 1))
            payload = {"filename": part.get_filename(), "content_type": part.get_content_type(),
                       "data": data}
            if part.get("Content-Type") != "application/x-zip-compressed":
                problems.append("UsageFile has Content-Type %r" % part.get("Content-Type"))
            if not re.fullmatch(r'form-data; name="UsageFile"; filename="[^"/\\]+"', disposition):
                problems.append("UsageFile disposition is %r" % disposition)
            continue
        if disposition != 'form-data; name="%s"' % name:
            problems.append("part %d disposition is %r" % (index + 1, disposition))
        if len(part.keys()) != 1:
            problems.append("part %d has headers %s" % (index + 1, part.keys()))
        try:
            value = data.decode("utf-8")
        except UnicodeDecodeError:
            problems.append("field %s is not UTF-8" % name)
            value = data.decode("utf-8", "replace")
        fields.append([name, value])

    names = [n for n, _ in fields]
    if names != FIELDS:
        problems.append("fields are %s, expected %s" % (names, FIELDS))
    values = dict(fields)
    for name in INTEGER_FIELDS & set(values):
        if not re.fullmatch(r"-?[0-9]+", values[name]):
            problems.append("field %s is not an integer: %r" % (name, values[name]))
    for name in NOT_EMPTY_FIELDS & set(values):
        if values[name] == "":
            problems.append("field %s is empty" % name)
    if values.get("OS_LOCALE_ID", "1033") != "1033":
        problems.append("OS_LOCALE_ID is %r" % values["OS_LOCALE_ID"])
    present = values.get("PAYLOAD_PRESENT")
    if present == "1" and payload is None:
        problems.append("PAYLOAD_PRESENT is 1 without a UsageFile part")
    if present == "0" and payload is not None:
        problems.append("PAYLOAD_PRESENT is 0 with a UsageFile part")
    if present not in ("0", "1"):
        problems.append("PAYLOAD_PRESENT is %r" % present)
    return fields, payload, problems


def transcript_guid(content):
    """The guid of a transcript's root element, or None."""
    match = GUID_ATTRIBUTE.search(content[:4096])
    return match.group(1).decode("ascii").upper() if match else None


def write_atomically(path, text):
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def summary_text(record):
    """The record as lines that a test reads without a JSON parser:
    "problem TEXT", "field NAME<tab>VALUE", "payload NAME<tab>SIZE<tab>ZIP_OK",
    "entry NAME<tab>SIZE<tab>METHOD", "duplicate NAME<tab>GUID<tab>FIRST"
    (an entry already kept from request FIRST); tabs, line ends and
    backslashes in texts are escaped."""
    lines = ["number %d" % record["number"], "received %.6f" % record["received"]]
    lines += ["problem " + escape(p) for p in record["problems"]]
    lines += ["field %s\t%s" % (escape(n), escape(v)) for n, v in record["fields"]]
    payload = record["payload"]
    if payload is not None:
        lines.append("payload %s\t%d\t%d" % (escape(payload["filename"] or ""), payload["size"],
                                             1 if payload["zip_ok"] else 0))
        lines += ["entry %s\t%d\t%s" % (escape(e["name"]), e["size"], e["method"])
                  for e in payload["entries"]]
        lines += ["duplicate %s\t%s\t%d" % (escape(e["name"]), e["guid"], e["duplicate_of"])
                  for e in payload["entries"] if "duplicate_of" in e]
    return "\n".join(lines) + "\n"


class Service:
    def __init__(self, store, reply_file, file_key, path):
        self.store = store
        self.reply_file = reply_file
        self.file_key = file_key
        self.path = path
        self.lock = threading.Lock()
        self.count = 0
        # guid -> number of the request whose copy is kept; survives a
        # restart of the service on the same store.
        self.kept = {}
        self.duplicates = 0
        self.collection = os.path.join(store, "transcripts")
        if os.path.isdir(self.collection):
            for name in os.listdir(self.collection):
                if name.endswith(".utt"):
                    self.kept[name[:-4]] = 0
        try:
            with open(os.path.join(store, "collection.txt"), encoding="utf-8") as f:
                for line in f:
                    if line.startswith("duplicates "):
                        self.duplicates = int(line.split()[1])
        except (OSError, ValueError):
            pass

    def next_number(self):
        with self.lock:
            self.count += 1
            return self.count

    def reply_for(self, number):
        config = {}
        if self.reply_file and os.path.exists(self.reply_file):
            with open(self.reply_file, "r", encoding="utf-8") as f:
                config = json.load(f)
        reply = {"http_status": 200, "body": DEFAULT_BODY, "delay": 0.0}
        reply.update({k: v for k, v in config.items() if k != "sequence"})
        sequence = config.get("sequence") or []
        if sequence:
            reply.update(sequence[min(number, len(sequence)) - 1])
        return reply

    def take_in(self, number, entry, content):
        """Adds an unscrambled transcript to the collection unless a copy
        with its guid is kept already; marks the entry as a duplicate then."""
        guid = transcript_guid(content)
        if guid is None:
            return
        entry["guid"] = guid
        with self.lock:
            if guid in self.kept:
                entry["duplicate_of"] = self.kept[guid]
                self.duplicates += 1
            else:
                self.kept[guid] = number
                os.makedirs(self.collection, exist_ok=True)
                with open(os.path.join(self.collection, guid + ".utt.tmp"), "wb") as f:
                    f.write(content)
                os.replace(os.path.join(self.collection, guid + ".utt.tmp"),
                           os.path.join(self.collection, guid + ".utt"))
            write_atomically(os.path.join(self.store, "collection.txt"),
                             "transcripts %d\nduplicates %d\n" % (len(self.kept), self.duplicates))

    def record(self, number, received, handler, body, fields, payload, problems, accepted):
        folder = os.path.join(self.store, "%04d" % number)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "body.bin"), "wb") as f:
            f.write(body)
        record = {
            "number": number,
            "received": received,
            "method": handler.command,
            "path": handler.path,
            "headers": dict(handler.headers.items()),
            "fields": fields,
            "payload": None,
            "problems": problems,
        }
        transcripts = []
        if payload is not None:
            data = payload["data"]
            with open(os.path.join(folder, "payload.zip"), "wb") as f:
                f.write(data)
            info = {"filename": payload["filename"], "content_type": payload["content_type"],
                    "size": len(data), "entries": [], "zip_ok": False}
            try:
                with zipfile.ZipFile(io.BytesIO(data)) as archive:
                    bad = archive.testzip()
                    if bad is not None:
                        problems.append("archive entry %s is damaged" % bad)
                    entries = os.path.join(folder, "entries")
                    os.makedirs(entries, exist_ok=True)
                    for item in archive.infolist():
                        content = archive.read(item)
                        name = os.path.basename(item.filename)
                        if name != item.filename or name in ("", ".", ".."):
                            problems.append("archive entry name %r has a folder" % item.filename)
                            continue
                        entry = {"name": name, "size": len(content),
                                 "method": "deflated" if item.compress_type == zipfile.ZIP_DEFLATED
                                 else "stored" if item.compress_type == zipfile.ZIP_STORED
                                 else str(item.compress_type)}
                        if self.file_key and name.endswith(".utt"):
                            content = unscramble(content, self.file_key)
                            entry["unscrambled"] = True
                            transcripts.append((entry, content))
                        with open(os.path.join(entries, name), "wb") as f:
                            f.write(content)
                        info["entries"].append(entry)
                    info["zip_ok"] = bad is None
            except zipfile.BadZipFile as error:
                problems.append("payload is not a readable zip: %s" % error)
            record["payload"] = info
        # Only a request that the service takes adds to its collection.
        if accepted and not problems:
            for entry, content in transcripts:
                self.take_in(number, entry, content)
        # Readers poll for these files: each appears complete or not at all.
        write_atomically(os.path.join(folder, "request.json"),
                         json.dumps(record, indent=1, ensure_ascii=False))
        write_atomically(os.path.join(folder, "request.txt"), summary_text(record))


def make_handler(service, tls):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        timeout = 60

        def setup(self):
            # The handshake runs on the request's own thread, so a client
            # that stalls or refuses the certificate holds up nobody else.
            if tls is not None:
                self.request.settimeout(self.timeout)
                self.request = tls.wrap_socket(self.request, server_side=True)
            super().setup()

        def log_message(self, fmt, *args):
            sys.stderr.write("collection-service: %s\n" % (fmt % args))

        def answer(self, status, body, content_type="text/xml; charset=utf-8", pad=0):
            data = body.encode("utf-8") if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data) + pad))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            sent = 0
            try:
                self.wfile.write(data)
                sent = len(data)
                # Blanks after the body, streamed, for replies of any length.
                block = b" " * 65536
                while sent < len(data) + pad:
                    chunk = block[:len(data) + pad - sent]
                    self.wfile.write(chunk)
                    sent += len(chunk)
                self.wfile.flush()
            except (OSError, ValueError) as error:
                sys.stderr.write("collection-service: reply cut off after %d of %d bytes: %s\n" %
                                 (sent, len(data) + pad, error))

        def do_GET(self):
            self.answer(405, "POST only\n", "text/plain")

        def do_POST(self):
            received = time.time()
            number = service.next_number()
            try:
                length = int(self.headers.get("Content-Length", "-1"))
            except ValueError:
                length = -1
            if length < 0 or length > MAX_BODY:
                self.answer(411 if length < 0 else 413, "bad length\n", "text/plain")
                return
            body = self.rfile.read(length)
            fields, payload, problems = check_request(self.headers, body)
            if self.path != service.path:
                problems.append("path is %r, expected %r" % (self.path, service.path))
            reply = service.reply_for(number)
            service.record(number, received, self, body, fields, payload, problems,
                           int(reply["http_status"]) == 200)

            delay = float(reply.get("delay", 0.0))
            if delay > 0:
                time.sleep(delay)
            if problems:
                # A request the service cannot take is never acknowledged.
                self.answer(400, "\n".join(problems) + "\n", "text/plain")
                return
            session = "S-%04d" % number
            self.answer(int(reply["http_status"]), reply["body"].replace("{session}", session),
                        pad=int(reply.get("pad", 0)))

    return Handler


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        sys.stderr.write("collection-service: connection from %s failed: %s\n" %
                         (client_address[0], error))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0: any free port")
    parser.add_argument("--port-file", help="write the port here once listening")
    parser.add_argument("--cert", help="server certificate (PEM)")
    parser.add_argument("--key", help="server private key (PEM)")
    parser.add_argument("--store", required=True, help="folder for the received requests")
    parser.add_argument("--reply", help="JSON file with the reply to give")
    parser.add_argument("--path", default="/UT/receiver.aspx", help="receiving path")
    parser.add_argument("--file-key", help="file key (hexadecimal) to unscramble transcripts")
    parser.add_argument("--plain", action="store_true", help="serve plain HTTP (no TLS)")
    args = parser.parse_args()

    os.makedirs(args.store, exist_ok=True)
    key = bytes.fromhex(args.file_key) if args.file_key else None
    service = Service(args.store, args.reply, key, args.path)
    context = None
    if not args.plain:
        if not args.cert or not args.key:
            parser.error("--cert and --key are needed unless --plain is given")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(args.cert, args.key)
    server = Server((args.host, args.port), make_handler(service, context))
    server.daemon_threads = True
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.replace(args.port_file + ".tmp", args.port_file)
    print("collection-service: listening on %s://%s:%d%s" %
          ("http" if args.plain else "https", args.host, port, args.path), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
