#!/usr/bin/python3
"""The sample wizard as a program: its output lines and exit status.

Offscreen: a run that starts on Finish.html ends at once with the finish
code; pages of the test's own by --resources and from a local web server by
--start URL, with the options group and the log folder. Under an Xvfb of its own (when there is one), a whole run clicked
through as a user would: Welcome, Details (filled in by the sample), Finish;
and a run cancelled on its first page."""
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# The shared module is read from the source tree, which stays as it is.
sys.dont_write_bytecode = True
from wizard_run_support import Display, check, lines_of, report_failures

program = sys.argv[1]
# The runs' temporary folders lie in a folder of this test's.
scratch = tempfile.mkdtemp(prefix="wizard-sample-test-")
os.environ["TMPDIR"] = scratch
# Without a machine-wide report folder the report goes to the working folder:
# the runs work in the test's own, not the build's.
os.chdir(scratch)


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

# Pages of the test's own, from --resources and from a web server by --start URL;
# the options group "WizardSample" switches the connect-timing log on in --log-folder.
own = os.path.join(scratch, "own")
os.makedirs(os.path.join(own, "Webdepot"))
with open(os.path.join(own, "Webdepot", "Finish.html"), "w") as f:
    f.write("<html><head><title>Own finish</title></head><body>done</body></html>")
status, lines = run_offscreen("--resources", own, "--start", "Finish.html", "--finish-code", "7")
check(status == 7 and [l[:2] for l in lines] == [["before", "WelcomePage"], ["complete", "FinishPage"],
                                                  ["result", "7"]], "own resources: %s %r" % (status, lines))
check(len(lines) > 1 and lines[1][2].startswith("file://" + own + "/Webdepot/Finish.html?p=")
      and lines[1][3] == "Own finish", "own resources page %r" % lines)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=os.path.join(own, "Webdepot"), **kwargs)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), QuietHandler)
threading.Thread(target=server.serve_forever, daemon=True).start()
try:
    url = "http://127.0.0.1:%d/Finish.html" % server.server_address[1]
    for group, logged in (("WizardSample", True), ("OtherWizard", False)):
        options = os.path.join(scratch, "options-%s.ini" % group)
        with open(options, "w") as f:
            f.write("[%s]\nbenchmark=Y\n" % group)
        logs = os.path.join(scratch, "logs-" + group)
        os.makedirs(logs)
        status, lines = run_offscreen("--start", url, "--options", options, "--log-folder", logs,
                                      "--finish-code", "9")
        check(status == 9 and lines == [["before", "WelcomePage", url], ["complete", "FinishPage", url, "Own finish"],
                                        ["result", "9"]], "web start page: %s %r" % (status, lines))
        timing = os.path.join(logs, "WDLumoBenchmark.txt")
        check(os.path.exists(timing) == logged, "options of group %s: timing log %s" % (group, os.listdir(logs)))
        if logged and os.path.exists(timing):
            with open(timing, "rb") as f:
                check(f.read().endswith(b"ms\r\n"), "timing line")

    # A start page that fails, no network (the maker's domain lies under .invalid) and a connection
    # page that cannot be read either: the run ends with 3 and opens the connection page once.
    broken = os.path.join(scratch, "broken")
    os.makedirs(os.path.join(broken, "Webdepot", "WDConnect.html"))
    missing = "http://127.0.0.1:%d/Missing.html" % server.server_address[1]
    status, lines = run_offscreen("--resources", broken, "--start", missing)
    check(status == 3 and [l[:2] for l in lines] == [["before", "WelcomePage"], ["before", "WelcomePage"],
                                                     ["result", "3"]]
          and "/Webdepot/WDConnect.html?p=" in lines[1][2],
          "a connection page that fails: %s %r" % (status, lines))
finally:
    server.shutdown()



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

report_failures()
