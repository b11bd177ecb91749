"""What the sample wizard's program tests share: the checks they collect, the
program's output lines, and an Xvfb of their own."""
import os
import subprocess
import sys

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def report_failures():
    """Prints the collected failures and ends the test with its status."""
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


def lines_of(output):
    """The program's tab-separated output lines (Qt's folder warnings left out)."""
    return [line.split("\t") for line in output.splitlines() if line and not line.startswith("QStandardPaths")]


class Display:
    """An Xvfb on a display number it picks itself; close() ends it."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24",
                                        "-nolisten", "tcp"], pass_fds=[write_end],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.name = ":" + f.readline().strip()

    def close(self):
        self.server.terminate()
        self.server.wait()
