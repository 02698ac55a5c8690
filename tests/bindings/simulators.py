"""Simulated scales for the binding tests: one that answers (with a weight and the sales of
sales.json) and one that is silent, each on its own loopback address."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SALES = os.path.join(HERE, "sales.json")
WEIGHT = "1.234"


class Simulator:
    def __init__(self, program, address, *options):
        self.address = address
        self.process = subprocess.Popen([program, "--udp", address + ":5001", *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.process.stdout.readline()
        if "listening" not in line:
            self.stop()
            raise RuntimeError("kalto-sim on %s did not start: %s" % (address, line))

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Simulators:
    """A live scale at BASE.first and a silent one at BASE.first+1 (BASE: 127.250.N)."""

    def __init__(self, program, base, first):
        self.live = Simulator(program, "%s.%d" % (base, first), "--weight", WEIGHT, "--sales", SALES)
        try:
            self.silent = Simulator(program, "%s.%d" % (base, first + 1), "--silent")
        except Exception:
            self.live.stop()
            raise

    def stop(self):
        self.live.stop()
        self.silent.stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def expected_sales():
    import json
    with open(SALES, encoding="utf-8") as f:
        return json.load(f)
