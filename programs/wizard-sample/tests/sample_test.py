#!/usr/bin/python3
"""The sample wizard as a program: its output lines and exit status.

Offscreen: a run that starts on Finish.html ends at once with the finish
code. Under an Xvfb of its own (when there is one), a whole run clicked
through as a user would: Welcome, Details (filled in by the sample), Finish;
and a run cancelled on its first page."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

program = sys.argv[1]
failures = []
# The runs' temporary folders lie in a folder of this test's.
scratch = tempfile.mkdtemp(prefix="wizard-sample-test-")
os.environ["TMPDIR"] = scratch


def check(condition, message):
    if not condition:
        failures.append(message)


def lines_of(output):
    return [line.split("\t") for line in output.splitlines() if line and not line.startswith("QStandardPaths")]


def run_offscreen(*args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([program, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          timeout=60, text=True)
    return done.returncode, lines_of(done.stdout)


for extra, code in (([], 1), (["--finish-code", "5"], 5)):
    status, lines = run_offscreen("--start", "Finish.html", *extra)
    check(status == code, "exit status %s, wanted %s" % (status, code))
    check([l[:2] for l in lines] == [["before", "WelcomePage"], ["complete", "FinishPage"], ["result", str(code)]],
          "lines %r" % lines)
    check(lines and lines[0][2].startswith("file:///") and "/Webdepot/Finish.html?p=" in lines[0][2],
          "url %r" % lines)
    check(len(lines) > 1 and lines[1][3] == "Finish", "title %r" % lines)

status, lines = run_offscreen("--finish-code", "x")
check(status == 2 and lines == [], "a bad finish code is a usage error: %s %r" % (status, lines))


class Display:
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


class Wizard:
    def __init__(self, display, *args):
        self.out = tempfile.TemporaryFile("w+")
        env = dict(os.environ, DISPLAY=display.name)
        env.pop("QT_QPA_PLATFORM", None)
        self.env = env
        self.process = subprocess.Popen([program, *args], env=env, stdout=self.out, stderr=subprocess.DEVNULL,
                                        text=True)

    def lines(self):
        self.out.seek(0)
        return lines_of(self.out.read())

    def wait_for(self, kind, page, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if any(l[:2] == [kind, page] for l in self.lines()):
                return True
            time.sleep(0.1)
        return False

    def click_button(self, offset_from_right):
        """Clicks the footer button whose centre lies this far from the right edge."""
        found = subprocess.run(["xdotool", "search", "--name", "Tessarin Setup Assistant"], env=self.env,
                               stdout=subprocess.PIPE, text=True).stdout.split()
        if not found:
            return False
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], env=self.env,
                                  stdout=subprocess.PIPE, text=True).stdout
        size = dict(line.split("=") for line in geometry.split())
        subprocess.run(["xdotool", "mousemove", "--window", found[0], str(int(size["WIDTH"]) - offset_from_right),
                        str(int(size["HEIGHT"]) - 28), "click", "1"], env=self.env)
        return True

    def finish(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None


NEXT, CANCEL = 84, 202
if shutil.which("Xvfb") and shutil.which("xdotool"):
    display = Display()
    try:
        wizard = Wizard(display)
        check(wizard.wait_for("complete", "WelcomePage"), "welcome page %r" % wizard.lines())
        time.sleep(0.5)
        wizard.click_button(NEXT)
        check(wizard.wait_for("complete", "DetailsPage"), "details page %r" % wizard.lines())
        time.sleep(0.5)
        wizard.click_button(NEXT)
        status = wizard.finish()
        kinds = [l[:2] for l in wizard.lines()]
        check(status == 1, "clicked run ended with %s" % status)
        check(kinds == [["before", "WelcomePage"], ["complete", "WelcomePage"], ["before", "WelcomePage"],
                        ["complete", "DetailsPage"], ["before", "DetailsPage"], ["complete", "FinishPage"],
                        ["result", "1"]], "clicked run %r" % wizard.lines())

        wizard = Wizard(display)
        check(wizard.wait_for("complete", "WelcomePage"), "welcome page %r" % wizard.lines())
        time.sleep(0.5)
        wizard.click_button(CANCEL)
        status = wizard.finish()
        lines = wizard.lines()
        check(status == 0, "cancelled run ended with %s" % status)
        check(lines[-2][:2] == ["before", "WelcomePage"] and "fakefile" in lines[-2][2]
              and lines[-1] == ["result", "0"], "cancelled run %r" % lines)
    finally:
        display.close()

left = [name for name in os.listdir(scratch) if name.startswith("WD.")]
check(left == [], "the runs left %r in their temporary folder" % left)
shutil.rmtree(scratch, ignore_errors=True)

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
