#!/usr/bin/python3
"""Prints what the local collection service stored: every request with its
fields, its payload archive and, for transcripts unscrambled by the service,
their XML; a transcript that arrived before is counted as a duplicate and
not shown again.

    show_received.py STORE
"""

import json
import os
import sys
import xml.dom.minidom


def show_transcript(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = xml.dom.minidom.parseString(data).toprettyxml(indent="  ")
        lines = [line for line in text.splitlines() if line.strip()]
        print("\n".join("        " + line for line in lines))
    except Exception as error:  # a transcript that is not XML is shown as such
        print("        (not XML: %s; %d bytes)" % (error, len(data)))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    store = sys.argv[1]
    requests = sorted(d for d in os.listdir(store) if d.isdigit()) if os.path.isdir(store) else []
    if not requests:
        print("  (no request received)")
    for name in requests:
        folder = os.path.join(store, name)
        with open(os.path.join(folder, "request.json"), encoding="utf-8") as f:
            record = json.load(f)
        print("  request %d: %s %s, %d bytes" % (record["number"], record["method"], record["path"],
                                                int(record["headers"].get("Content-Length", "0"))))
        for problem in record["problems"]:
            print("    PROBLEM: %s" % problem)
        width = max((len(n) for n, _ in record["fields"]), default=0)
        for field, value in record["fields"]:
            print("    %-*s = %s" % (width, field, value))
        payload = record["payload"]
        if payload is None:
            print("    no payload")
            continue
        print("    UsageFile %s: %d bytes, zip %s" % (payload["filename"], payload["size"],
                                                    "readable" if payload["zip_ok"] else "DAMAGED"))
        for entry in payload["entries"]:
            print("      %s: %d bytes, %s" % (entry["name"], entry["size"], entry["method"]))
            if "duplicate_of" in entry:
                first = entry["duplicate_of"]
                print("        duplicate of transcript %s%s, not kept again" %
                      (entry["guid"], " from request %d" % first if first else ""))
            elif entry.get("unscrambled"):
                show_transcript(os.path.join(folder, "entries", entry["name"]))
    counts = {}
    try:
        with open(os.path.join(store, "collection.txt"), encoding="utf-8") as f:
            for line in f:
                word, _, number = line.partition(" ")
                counts[word] = int(number)
    except (OSError, ValueError):
        pass
    if counts:
        print("  transcripts kept: %d, duplicates received: %d" %
              (counts.get("transcripts", 0), counts.get("duplicates", 0)))


if __name__ == "__main__":
    main()
