#!/usr/bin/env python3
"""Runs the host samples against kalto-sim and checks the header against the export table.
Prints 'N passed, N failed' and exits non-zero when any check failed."""
import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from c_api import def_exports, header_exports  # noqa: E402

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok     " if ok else "FAILED ") + name + ("" if ok else ": " + detail))


def check_header(header, definition):
    c = header_exports(header)
    exported = def_exports(definition)
    # The header may declare exports whose ordinals the .def only reserves so far.
    check("header declares every export of the .def", exported <= set(c) and len(exported) > 0,
          "missing %s" % sorted(exported - set(c)))


def run_hosts(args):
    sales = json.load(open(args.sales, encoding="utf-8"))
    sim = subprocess.Popen([args.sim, "--udp", args.address + ":5001", "--sales", args.sales], stdout=subprocess.PIPE, text=True)
    try:
        line = sim.stdout.readline()
        check("kalto-sim starts", "listening" in line, line)
        r = subprocess.run([args.c_host, args.address, "/nonexistent/kalto.ini"], capture_output=True, text=True, timeout=60)
        check("C host uploads the sales", r.returncode == 0 and ("%d sales" % len(sales)) in r.stdout, r.stdout + r.stderr)
        check("C host reports every sale through the callback",
              r.stdout.count("sale ") == len(sales) and "PLU %d" % sales[0]["LFCode"] in r.stdout, r.stdout)
        r = subprocess.run([sys.executable, args.python_host, args.library, args.address, "/nonexistent/kalto.ini"],
                           capture_output=True, text=True, timeout=60)
        check("Python host uploads the sales as JSON", r.returncode == 0 and r.stdout.strip().endswith("%d sales" % len(sales)),
              r.stdout + r.stderr)
        check("Python host decodes names", sales[0]["Name"] in r.stdout, r.stdout)
    finally:
        sim.terminate()
        sim.wait(timeout=10)
    r = subprocess.run([args.c_host, "127.0.0.1:1", "/nonexistent/kalto.ini"], capture_output=True, text=True, timeout=60)
    check("C host reports a scale that does not answer", r.returncode == 1 and "no connection" in r.stderr, r.stderr)


def main():
    p = argparse.ArgumentParser()
    for option in ("sim", "sales", "address", "c-host", "library", "python-host", "header", "def"):
        p.add_argument("--" + option, required=True, dest=option.replace("-", "_") + ("_" if option == "def" else ""))
    args = p.parse_args()
    check_header(args.header, args.def_)
    run_hosts(args)
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
