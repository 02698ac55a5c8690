#!/usr/bin/env python3
"""Runs the host samples against kalto-sim and checks the C# declarations against the header.
Prints 'N passed, N failed' and exits non-zero when any check failed."""
import argparse
import json
import re
import shutil
import subprocess
import sys
import tempfile

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok     " if ok else "FAILED ") + name + ("" if ok else ": " + detail))


def header_functions(path):
    text = open(path, encoding="utf-8").read()
    found = {}
    for m in re.finditer(r"KALTO_API\s+(?:int32_t|const\s+char\s*\*)\s+KALTO_CALL\s+(\w+)\s*\(([^)]*)\)\s*;", text):
        params = [p.strip() for p in m.group(2).split(",") if p.strip() and p.strip() != "void"]
        found[m.group(1)] = params
    return found


def cs_functions(path):
    text = open(path, encoding="utf-8").read()
    found = {}
    for m in re.finditer(r"static\s+extern\s+(?:int|IntPtr)\s+(\w+)\s*\(([^)]*)\)\s*;", text):
        found[m.group(1)] = [p.strip() for p in m.group(2).split(",") if p.strip()]
    return found


def is_c_integer(param):
    return re.match(r"^(const\s+)?(u?int(8|32)_t)\s+\w+$", param) is not None and "*" not in param


def is_cs_integer(param):
    return re.match(r"^(int|byte|sbyte)\s+\w+$", param) is not None


def def_names(path):
    names = set()
    for line in open(path, encoding="utf-8"):
        m = re.match(r"^\s+(\w+)(@\d+)?\s+@\d+", line)
        if m:
            names.add(m.group(1))
    return names


def reserved_names(path):
    """Names the .def holds an ordinal for in a comment: declared, not yet built."""
    names = set()
    for line in open(path, encoding="utf-8"):
        m = re.match(r"^;\s+(\w+)\s+@\d+", line)
        if m:
            names.add(m.group(1))
    return names


def check_cs(header, cs, definition):
    c = header_functions(header)
    s = cs_functions(cs)
    exported = def_names(definition)
    reserved = reserved_names(definition)
    check("header declares every export of the .def", set(c) == exported | reserved and len(exported) > 0,
          "missing %s, extra %s" % (sorted(exported - set(c)), sorted(set(c) - exported - reserved)))
    built = set(c) - reserved
    check("C# declares every export of the .def", built == set(s),
          "missing %s, extra %s" % (sorted(built - set(s)), sorted(set(s) - built)))
    for name in sorted(set(c) & set(s)):
        same = len(c[name]) == len(s[name]) and all(
            is_c_integer(a) == is_cs_integer(b) for a, b in zip(c[name], s[name]))
        check("C# %s matches the header" % name, same, "%s vs %s" % (c[name], s[name]))
    text = open(cs, encoding="utf-8").read()
    check("C# declarations are stdcall and packed", "CallingConvention.StdCall" in text and "Pack = 1" in text)
    compiler = shutil.which("mcs") or shutil.which("csc")
    if compiler:
        with tempfile.TemporaryDirectory() as folder:
            r = subprocess.run([compiler, "-target:library", "-platform:x86", "-out:" + folder + "/Kaltodrv.dll", cs],
                               capture_output=True, text=True)
            check("C# declarations compile", r.returncode == 0, r.stdout + r.stderr)
    else:
        print("note   no C# compiler (mcs) on this machine: the C# file was checked, not compiled")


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
    for option in ("sim", "sales", "address", "c-host", "library", "python-host", "header", "cs", "def"):
        p.add_argument("--" + option, required=True, dest=option.replace("-", "_") + ("_" if option == "def" else ""))
    args = p.parse_args()
    check_cs(args.header, args.cs, args.def_)
    run_hosts(args)
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
