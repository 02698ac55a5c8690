"""The head office's dashboard for the tests: the chain (hq_fixture: a broker, two stores'
agents over simulated scales, sales collected into the database) and `kalto hq serve` over its
configuration on a free port, with users of each role. Every wait is for a condition with a
wide deadline; none burns CPU (each poll sleeps).
"""
import json
import os
import shutil
import signal
import subprocess
import tempfile

from console_fixture import PASSWORDS, ROLES, listening_url, wait_until


class HqChain:
    def __init__(self, kalto, fixture, slot, database="sqlite"):
        """slot: 1 to 99, each chain running at once its own (its addresses)."""
        self.folder = tempfile.mkdtemp(prefix="kalto-hq-web-test-")
        os.makedirs(os.path.join(self.folder, "tmp"))
        env = dict(os.environ, TEST_TMPDIR=os.path.join(self.folder, "tmp") + "/")
        self.fixture_log = open(os.path.join(self.folder, "fixture.log"), "w")
        self.fixture = subprocess.Popen([fixture, os.path.join(self.folder, "chain"), str(slot)] + (["postgresql"] if database != "sqlite" else []),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.fixture_log, text=True, env=env)
        line = self.fixture.stdout.readline()
        if not line:
            self.fixture.wait(60)
            self.fixture_log.close()
            with open(self.fixture_log.name) as f:
                raise AssertionError("hq_fixture ended: " + f.read()[-4000:])
        self.chain = json.loads(line)
        self.data = os.path.join(self.folder, "web")
        for role, password in PASSWORDS.items():
            subprocess.run([kalto, "hq", "serve", "--data", self.data, "add-user", role, "--role", ROLES[role]],
                           input=password + "\n", text=True, check=True, capture_output=True)
        self.out_path = os.path.join(self.folder, "serve.out")
        self.out = open(self.out_path, "w")
        self.server = subprocess.Popen([kalto, "hq", "serve", "--config", self.chain["config"], "--data", self.data,
                                        "--listen", "127.0.0.1:0"], stdout=self.out, stderr=subprocess.STDOUT)
        self.url = wait_until(self._listening, "kalto hq serve to listen", 30)

    def _listening(self):
        return listening_url(self.server, self.out_path, "kalto hq serve")

    def command(self, line):
        """A change to the chain (stop-agent S002, silence S001 scale1 ...), done when it answers."""
        self.fixture.stdin.write(line + "\n")
        self.fixture.stdin.flush()
        answer = self.fixture.stdout.readline().strip()
        if answer != "ok":
            raise AssertionError("hq_fixture: %s: %s" % (line, answer))

    def close(self):
        self.server.send_signal(signal.SIGTERM)
        try:
            self.server.wait(30)
        finally:
            self.fixture.stdin.close()
            self.fixture.wait(120)
            self.fixture.stdout.close()
            self.out.close()
            self.fixture_log.close()
        if self.server.returncode == 0 and self.fixture.returncode == 0:
            shutil.rmtree(self.folder, ignore_errors=True)  # kept when something failed, to look at
        return self.server.returncode, self.fixture.returncode
