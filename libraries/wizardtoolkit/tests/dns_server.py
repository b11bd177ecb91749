"""A DNS server on 127.0.0.1:53 for the start-up probe's tests, run inside
a private network namespace. Answers A queries of the names it is given,
each after its delay; every other name gets NXDOMAIN. Logs every queried
name, one per line.

Usage: dns_server.py READY_FILE LOG_FILE [NAME=ADDRESS@DELAY_MS ...]
"""
import socket
import struct
import sys
import time


def main():
    ready, log_path = sys.argv[1], sys.argv[2]
    answers = {}
    for spec in sys.argv[3:]:
        name, rest = spec.split("=", 1)
        address, delay = rest.split("@", 1)
        answers[name.lower()] = (socket.inet_aton(address), int(delay) / 1000.0)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 53))
    with open(ready, "w") as f:
        f.write("ready\n")
    while True:
        data, peer = sock.recvfrom(4096)
        if len(data) < 12:
            continue
        ident, _flags, qdcount = struct.unpack(">HHH", data[:6])
        if qdcount != 1:
            continue
        labels, at = [], 12
        while at < len(data) and data[at] != 0:
            n = data[at]
            labels.append(data[at + 1:at + 1 + n].decode("ascii", "replace"))
            at += 1 + n
        qtype, _qclass = struct.unpack(">HH", data[at + 1:at + 5])
        question = data[12:at + 5]
        name = ".".join(labels).lower()
        with open(log_path, "a") as f:
            f.write("%s %d\n" % (name, qtype))
        known = answers.get(name)
        if known is None:
            reply = struct.pack(">HHHHHH", ident, 0x8183, 1, 0, 0, 0) + question
        else:
            time.sleep(known[1])
            records = b""
            count = 0
            if qtype == 1:
                records = struct.pack(">HHHIH", 0xC00C, 1, 1, 60, 4) + known[0]
                count = 1
            reply = struct.pack(">HHHHHH", ident, 0x8180, 1, count, 0, 0) + question + records
        sock.sendto(reply, peer)


main()
