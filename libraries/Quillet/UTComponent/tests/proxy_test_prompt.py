#!/usr/bin/python3
"""Stands in for quillet-proxy-prompt in the tests: answers the way the
test tells it through its environment, as a user would at the dialog.

PROXY_TEST_PROMPT_RECORD  each run writes the texts it was given to
                          RECORD.1, RECORD.2, ..., and its arguments and
                          environment to RECORD.1.context, ...
PROXY_TEST_PROMPT_MODE    answer (default): prints PROXY_TEST_PROMPT_USER
                          and PROXY_TEST_PROMPT_PASSWORD, one per line, exit 0;
                          cancel: exit 1; wait: waits to be ended;
                          garbage: prints one unfinished line, exit 0;
                          crash: dies by a signal.
"""
import os
import signal
import sys
import time


def main():
    given = sys.stdin.buffer.read()
    record = os.environ.get("PROXY_TEST_PROMPT_RECORD")
    if record:
        n = 1
        while os.path.exists("%s.%d" % (record, n)):
            n += 1
        with open("%s.%d.context" % (record, n), "wb") as f:
            for arg in sys.argv:
                f.write(b"arg " + os.fsencode(arg) + b"\n")
            for key, value in os.environb.items():
                f.write(b"env " + key + b"=" + value + b"\n")
        with open("%s.%d.tmp" % (record, n), "wb") as f:
            f.write(given)
        os.rename("%s.%d.tmp" % (record, n), "%s.%d" % (record, n))
    mode = os.environ.get("PROXY_TEST_PROMPT_MODE", "answer")
    if mode == "answer":
        answer = "%s\n%s\n" % (os.environ.get("PROXY_TEST_PROMPT_USER", ""),
                               os.environ.get("PROXY_TEST_PROMPT_PASSWORD", ""))
        sys.stdout.buffer.write(answer.encode("utf-8"))
        sys.stdout.flush()
        return 0
    if mode == "cancel":
        return 1
    if mode == "wait":
        while True:
            time.sleep(1)
    if mode == "garbage":
        sys.stdout.write("no line end")
        return 0
    if mode == "crash":
        os.kill(os.getpid(), signal.SIGKILL)
    return 2


if __name__ == "__main__":
    sys.exit(main())
