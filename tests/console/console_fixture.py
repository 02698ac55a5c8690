"""A store console for the tests: simulated scales (kalto-sim processes on a loopback range of
the test's own), `kalto serve` over them on a free port, and users of each role.

Waits are for conditions (a line printed, a state reached), each bounded by a wide deadline;
none burns CPU (each poll sleeps).
"""
import http.cookiejar
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

DEMO_SALES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "demo_sales.json")
PASSWORDS = {"viewer": "viewer-pass-1", "manager": "manager-pass-1", "engineer": "engineer-pass-1", "clerk": "clerk-pass-1"}
ROLES = {"viewer": "viewer", "manager": "manager", "engineer": "engineer", "clerk": "viewer"}


def wait_until(condition, what, timeout=60.0, interval=0.1):
    """Polls `condition` until it answers something true; fails naming `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def listening_url(server, out_path, name):
    """The URL a server printed ("listening on URL"), nothing before it did; fails once it ended."""
    if server.poll() is not None:
        raise AssertionError(name + " ended: " + open(out_path).read())
    with open(out_path) as f:
        for line in f:
            if line.startswith("listening on "):
                return line.split()[2].rstrip("/")
    return None


def headless_chromium():
    """Debian's Chromium through its chromedriver, headless, at 1366x768."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1366,768",
                "--lang=en-US"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_window_size(1366, 768)
    return driver


class Console:
    def __init__(self, kalto, sim, net, scales=2, check_every=1, extra_args=(), sim_args=()):
        self.kalto, self.sim_path, self.net, self.sim_args = kalto, sim, net, list(sim_args)
        self.folder = tempfile.mkdtemp(prefix="kalto-console-test-")
        self.sims = []
        for i in range(scales):
            self.sims.append(self._start_sim(i))
        self.scales_file = os.path.join(self.folder, "scales.txt")
        with open(self.scales_file, "w") as f:
            for i in range(scales):
                f.write("udp:%s:5001\n" % self.sim_address(i))
        self.data = os.path.join(self.folder, "data")
        for role, password in PASSWORDS.items():
            subprocess.run([kalto, "serve", "--data", self.data, "add-user", role, "--role", ROLES[role]],
                           input=password + "\n", text=True, check=True, capture_output=True)
        self.out_path = os.path.join(self.folder, "serve.out")
        self.out = open(self.out_path, "w")
        self.server = subprocess.Popen(
            [kalto, "serve", "--scales", self.scales_file, "--data", self.data, "--listen", "127.0.0.1:0",
             "--check-every", str(check_every), *extra_args],
            stdout=self.out, stderr=subprocess.STDOUT)
        self.url = wait_until(self._listening, "kalto serve to listen", 30)

    def sim_address(self, i):
        return "127.%d.0.%d" % (self.net, i + 1)

    def _start_sim(self, i):
        return subprocess.Popen([self.sim_path, "--udp", "%s:5001" % self.sim_address(i), *self.sim_args],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop_sim(self, i):
        self.sims[i].send_signal(signal.SIGTERM)
        self.sims[i].wait(30)

    def _listening(self):
        return listening_url(self.server, self.out_path, "kalto serve")

    def close(self):
        self.server.send_signal(signal.SIGTERM)
        try:
            self.server.wait(30)
        finally:
            for p in self.sims:
                if p.poll() is None:
                    p.send_signal(signal.SIGTERM)
                    p.wait(30)
            self.out.close()
        if self.server.returncode == 0:
            shutil.rmtree(self.folder, ignore_errors=True)  # kept when the server failed, to look at
        return self.server.returncode


class Client:
    """One browser's worth of HTTP: a cookie jar and the CSRF token of its session."""

    def __init__(self, url):
        self.url = url
        self.jar = http.cookiejar.CookieJar()
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(self.jar))
        self.csrf = None

    def call(self, method, path, body=None, raw=None, csrf=True, headers=None):
        data, h = None, dict(headers or {})
        if raw is not None:
            data = raw if isinstance(raw, bytes) else raw.encode()
        elif body is not None:
            data = json.dumps(body).encode()
            h["Content-Type"] = "application/json"
        if csrf and self.csrf and method != "GET":
            h["X-CSRF-Token"] = self.csrf
        request = urllib.request.Request(self.url + path, data=data, method=method, headers=h)
        try:
            with self.opener.open(request, timeout=60) as r:
                return r.status, json.loads(r.read() or b"null"), dict(r.headers)
        except urllib.error.HTTPError as e:
            text = e.read()
            try:
                payload = json.loads(text)
            except ValueError:
                payload = text.decode(errors="replace")
            return e.code, payload, dict(e.headers)

    def login(self, user, password=None):
        status, body, headers = self.call("POST", "/api/login", {"user": user, "password": password or PASSWORDS[user]})
        if status == 200:
            self.csrf = body["csrf"]
        return status, body, headers

    def wait_job(self, job_id, timeout=120):
        def over():
            status, job, _ = self.call("GET", "/api/jobs/%d" % job_id)
            return job if status == 200 and job["state"] != "running" else None
        return wait_until(over, "job %d to end" % job_id, timeout, 0.2)

    def wait_scale_state(self, index, state, timeout=60):
        def reached():
            _, scales, _ = self.call("GET", "/api/scales")
            return scales[index] if scales[index]["state"] == state else None
        return wait_until(reached, "scale %d to be %s" % (index, state), timeout, 0.2)
