#!/usr/bin/python3
"""What the sample wizard's browser does with hostile or odd pages, through
the program and page files of this test's own (copied beside the sample's):

- local files: a page file reads its resource folder, nothing else (no other
  file, no link out of the folder); a web page reads no local file at all;
- under an Xvfb of its own (when there is one), links clicked as a user
  would: target "_blank" to a web address goes to the desktop's URL handler,
  a mailto link to the mail handler (without fields such as "attach"), a
  "_blank" link to a local file nowhere; none of them is a navigation of the
  wizard (no page event, no record).

The desktop's handlers are stand-ins on PATH that note their arguments."""
import http.server
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

# The shared module is read from the source tree, which stays as it is.
sys.dont_write_bytecode = True
from wizard_run_support import Display, check, lines_of, report_failures

program = sys.argv[1]
scratch = tempfile.mkdtemp(prefix="wizard-policy-test-")
os.environ["TMPDIR"] = scratch
os.environ["PROGRAMDATA"] = os.path.join(scratch, "programdata")
os.environ["XDG_CONFIG_HOME"] = os.path.join(scratch, "config")  # no proxy
for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"):
    os.environ.pop(name, None)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


# Stand-ins for the desktop's URL handler (Qt runs xdg-open) and mail
# handler (xdg-email): each argument on a line of its own.
stand_ins = os.path.join(scratch, "bin")
for helper in ("xdg-open", "xdg-email"):
    path = os.path.join(stand_ins, helper)
    write(path, '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >> "%s/%s.args"\n' % (scratch, helper))
    os.chmod(path, stat.S_IRWXU)
os.environ["PATH"] = stand_ins + ":" + os.environ.get("PATH", "/usr/bin:/bin")

# The sample's own pages and this test's beside them.
resources = os.path.join(scratch, "resources")
shutil.copytree(os.path.join(os.path.dirname(program), "wizard-sample-resources"), resources)
depot = os.path.join(resources, "Webdepot")
secret = os.path.join(scratch, "secret.txt")
write(secret, "SECRET")
write(os.path.join(depot, "inside.txt"), "INSIDE")
os.symlink(secret, os.path.join(depot, "outside-link.txt"))

READ_SCRIPT = """<script>
function read(u) {
  try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send(); return x.responseText.trim().slice(0, 6) || 'refused'; }
  catch (e) { return 'refused'; }
}
document.title = [%s].map(read).join(',');
setTimeout(function() { location.href = 'Finish.html'; }, 0);
</script>"""
write(os.path.join(depot, "Files.html"),
      "<html><head><title>Files</title>%s</head><body>files</body></html>"
      % (READ_SCRIPT % "'inside.txt', 'file://%s', 'outside-link.txt', 'file:///etc/passwd'" % secret))


class Pages(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=os.path.join(scratch, "web"), **kwargs)

    def log_message(self, *args):
        pass


web = os.path.join(scratch, "web")
write(os.path.join(web, "Files.html"),
      "<html><head><title>Web</title>%s</head><body>web</body></html>"
      % (READ_SCRIPT % "'file://%s/inside.txt', 'file:///etc/passwd'" % depot))
write(os.path.join(web, "Finish.html"), "<html><head><title>Web finish</title></head><body>done</body></html>")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
threading.Thread(target=server.serve_forever, daemon=True).start()
web_url = "http://127.0.0.1:%d" % server.server_address[1]


def run_offscreen(*args, timeout=90):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    started = time.monotonic()
    done = subprocess.run([program, "--resources", resources, *args], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout, text=True)
    return done.returncode, lines_of(done.stdout), done.stderr, time.monotonic() - started


def report():
    folder = os.path.join(os.environ["PROGRAMDATA"], "Tessarin", "Vorq")
    texts = []
    for root, _, files in os.walk(folder):
        texts += [read(os.path.join(root, name)) for name in files if name.endswith(".xml")]
    return "".join(texts)


# Local files. The page's DocumentComplete carries the title its script made.
status, lines, errors, _ = run_offscreen("--start", "Files.html", "--finish-code", "4")
completes = [l for l in lines if l[0] == "complete"]
check(completes and completes[0][3] == "INSIDE,refused,refused,refused", "page file reads %r" % lines)
check("refused to read the local file file://" + secret in errors, "refusal logged: %s" % errors[-2000:])

status, lines, errors, _ = run_offscreen("--start", web_url + "/Files.html", "--finish-code", "4")
completes = [l for l in lines if l[0] == "complete"]
check(completes and completes[0][3] == "refused,refused", "web page reads %r" % lines)



def wait_until(condition, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


LINKS = [
    ("blank-web", 'target="_blank" href="%s/Opened.html?from=wizard"' % web_url),
    ("mail", 'href="mailto:help@example.invalid?subject=Set%20up&attach=/etc/passwd&body=Hello"'),
    ("blank-file", 'target="_blank" href="file:///etc/passwd"'),
    ("blank-mail", 'target="_blank" href="mailto:other@example.invalid"'),
    ("finish", 'href="Finish.html"'),
]
ROW = 120
write(os.path.join(depot, "Links.html"),
      "<html><head><title>Links</title><style>body { margin: 0 } a { display: block; height: %dpx; }</style>"
      "</head><body>%s</body></html>" % (ROW, "".join('<a id="%s" %s>%s</a>' % (name, attributes, name)
                                                       for name, attributes in LINKS)))

if shutil.which("Xvfb") and shutil.which("xdotool"):
    display = Display()
    try:
        env = dict(os.environ, DISPLAY=display.name)
        env.pop("QT_QPA_PLATFORM", None)
        out = tempfile.TemporaryFile("w+")
        wizard = subprocess.Popen([program, "--resources", resources, "--start", "Links.html", "--finish-code", "8"],
                                  env=env, stdout=out, stderr=subprocess.DEVNULL, text=True)

        def lines():
            out.seek(0)
            return lines_of(out.read())

        check(wait_until(lambda: any(l[:2] == ["complete", "WelcomePage"] for l in lines())), "links page %r" % lines())
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Links"], env=env,
                                stdout=subprocess.PIPE, text=True, timeout=20).stdout.split()
        check(bool(window), "no window")

        def click(name):
            row = [n for n, _ in LINKS].index(name)
            subprocess.run(["xdotool", "mousemove", "--window", window[0], "200", str(row * ROW + ROW // 2),
                            "click", "1"], env=env)

        if window:
            time.sleep(0.5)
            shot = os.environ.get("WIZARD_POLICY_SCREENSHOT")
            if shot:
                subprocess.run(["import", "-window", "root", shot], env=env)
            click("blank-web")
            check(wait_until(lambda: "Opened.html" in read(os.path.join(scratch, "xdg-open.args"))),
                  "_blank web link: %r" % read(os.path.join(scratch, "xdg-open.args")))
            click("mail")
            check(wait_until(lambda: "subject" in read(os.path.join(scratch, "xdg-email.args"))),
                  "mailto link: %r" % read(os.path.join(scratch, "xdg-email.args")))
            click("blank-mail")
            check(wait_until(lambda: "other@" in read(os.path.join(scratch, "xdg-email.args"))),
                  "_blank mailto link: %r" % read(os.path.join(scratch, "xdg-email.args")))
            click("blank-file")
            time.sleep(1)
            click("finish")
        try:
            status = wizard.wait(20)
        except subprocess.TimeoutExpired:
            wizard.kill()
            status = wizard.wait()
        check(status == 8, "links run ended with %s" % status)
        check(read(os.path.join(scratch, "xdg-open.args")) == web_url + "/Opened.html?from=wizard\n",
              "URL handler got %r" % read(os.path.join(scratch, "xdg-open.args")))
        check(read(os.path.join(scratch, "xdg-email.args"))
              == "mailto:help@example.invalid?subject=Set%20up&body=Hello\nmailto:other@example.invalid\n",
              "mail handler got %r" % read(os.path.join(scratch, "xdg-email.args")))
        befores = [l[2] for l in lines() if l[0] == "before"]
        check(len(befores) == 2 and "/Links.html?p=" in befores[0] and "/Finish.html" in befores[1],
              "page events %r" % befores)
        check("Navigation Error" not in report() and "Timeout" not in report(), "records: %s" % report())
    finally:
        display.close()

server.shutdown()
shutil.rmtree(scratch, ignore_errors=True)
report_failures()
