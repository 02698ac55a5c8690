#!/usr/bin/env python3
"""Runs one binding's test program against simulated scales and checks what it prints.

    run_binding.py --sim kalto-sim --base 127.250.N --first K --header kaltodrv.h --def kaltodrv.def
                   --header-sizes PROG --header-sizes-win32 FILE.s [--sizes | --sample]
                   [--declarations LANG FILE...] [--no-library-path] -- COMMAND...

COMMAND gets the live scale's address, the silent one's and a file of expected values (UTF-8
lines "sale<TAB>LFCode<TAB>Name<TAB>TotalPrice" and "weight<TAB>value") and prints its own
check lines and 'N passed, N failed'. With --sizes it also prints "size RECORD BYTES" (its own
layout) and "size32 RECORD BYTES" (with 4-byte pointers) lines, which must equal the header's
natively and on 32-bit Windows. With --sample COMMAND is a sample host, given "udp:ADDRESS".
--declarations checks that FILEs declare every export of the library (.def) with the header's
argument count.
Prints 'N passed, N failed'."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "support")]
import simulators  # noqa: E402
from c_api import def_exports, header_exports, header_sizes  # noqa: E402

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok     " if ok else "FAILED ") + name + ("" if ok else ": " + detail))


def binding_exports(language, files):
    text = "\n".join(open(f, encoding="utf-8").read() for f in files)
    found = {}
    if language == "cs":
        for m in re.finditer(r"static\s+extern\s+[\w\[\]]+\s+(\w+)\s*\(([^)]*)\)\s*;", text):
            params = re.sub(r"\[[^\]]*\]", "", m.group(2))  # attributes such as [In, Out]
            found[m.group(1)] = len([p for p in params.split(",") if p.strip()])
    else:  # Pascal: function NAME(a, b: T; c: U): R; ...; external KaltoLibrary name 'NAME';
        for m in re.finditer(r"(?:function|procedure)\s+(\w+)\s*(?:\(([^)]*)\))?[^;]*;[^\n]*external\s+\w+\s+name\s+'(\w+)'", text):
            groups = [g for g in (m.group(2) or "").split(";") if g.strip()]
            found[m.group(3)] = sum(len(g.split(":")[0].split(",")) for g in groups)
    return found


def check_declarations(header, definition, language, files):
    exported = def_exports(definition)
    wanted = {name: count for name, count in header_exports(header).items() if name in exported}
    have = binding_exports(language, files)
    check("%s declares every export of the library" % language, set(wanted) <= set(have) and len(wanted) >= 34,
          "missing %s" % sorted(set(wanted) - set(have)))
    wrong = sorted(n for n in set(wanted) & set(have) if wanted[n] != have[n])
    check("%s declarations take the header's arguments" % language, not wrong,
          ", ".join("%s %d vs %d" % (n, have[n], wanted[n]) for n in wrong))


def check_sizes(output, native, win32):
    mine = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] in ("size", "size32"):
            mine[(parts[0], parts[1])] = int(parts[2])
    records = [r for r in native if r != "pointer"]
    for record in records:
        check("%s is the header's %d bytes here" % (record, native[record]),
              mine.get(("size", record)) == native[record], str(mine.get(("size", record))))
        check("%s is the header's %d bytes on 32-bit Windows" % (record, win32[record]),
              mine.get(("size32", record)) == win32[record], str(mine.get(("size32", record))))


def write_expected(path):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for sale in simulators.expected_sales():
            f.write("sale\t%d\t%s\t%.2f\n" % (sale["LFCode"], sale["Name"], sale["TotalPrice"]))
        f.write("weight\t%s\n" % simulators.WEIGHT)


def run(command, env, timeout=240):
    r = subprocess.run(command, capture_output=True, timeout=timeout, env=env)
    output = r.stdout.decode("utf-8", errors="replace")
    print(output + r.stderr.decode("utf-8", errors="replace"))
    return r.returncode, output


def check_sample(command, env, scales):
    """The sample host: what it pulls from the live scale, and the error of the silent one."""
    code, output = run(command + ["udp:" + scales.live.address], env)
    lines = output.splitlines()
    check("the sample runs", code == 0, "exit %d" % code)
    check("the sample pushes and pulls its items",
          "pushed 2" in lines and sum(line.startswith("item ") for line in lines) == 2
          and '"Name":"Gruyère AOP"' in output, output)
    sales = [line for line in lines if line.startswith("sale ")]
    expected = simulators.expected_sales()
    check("the sample pulls the sales", len(sales) == len(expected) and all(
        ('"Name":"%s"' % e["Name"]) in line for e, line in zip(expected, sales)), "\n".join(sales))
    check("the sample reads the weight", "weight %.3f" % float(simulators.WEIGHT) in lines)
    code, output = run(command + ["udp:" + scales.silent.address], env)
    check("the sample reports a silent scale", code == 1 and output.startswith("error -1: "), output)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--sim", required=True)
    p.add_argument("--base", required=True)
    p.add_argument("--first", type=int, required=True)
    p.add_argument("--header", required=True)
    p.add_argument("--def", dest="definition", required=True)
    p.add_argument("--header-sizes", required=True)
    p.add_argument("--header-sizes-win32", required=True)
    p.add_argument("--sizes", action="store_true", help="check the program's size lines")
    p.add_argument("--sample", action="store_true", help="COMMAND is the sample host")
    p.add_argument("--declarations", nargs="+", default=[])
    p.add_argument("--no-library-path", action="store_true", help="run COMMAND without LD_LIBRARY_PATH")
    p.add_argument("command", nargs="+")
    args = p.parse_args()

    if args.declarations:
        check_declarations(args.header, args.definition, args.declarations[0], args.declarations[1:])
    env = dict(os.environ)
    if args.no_library_path:
        env.pop("LD_LIBRARY_PATH", None)
    with tempfile.TemporaryDirectory() as folder, simulators.Simulators(args.sim, args.base, args.first) as scales:
        if args.sample:
            check_sample(args.command, env, scales)
        else:
            expected = os.path.join(folder, "expected.txt")
            write_expected(expected)
            code, output = run(args.command + [scales.live.address, scales.silent.address, expected], env)
            own = re.search(r"^(\d+) passed, (\d+) failed\s*$", output, re.M)
            check("the program's own checks pass", code == 0 and own is not None and int(own.group(2)) == 0
                  and int(own.group(1)) > 0, "exit %d" % code)
            if args.sizes:
                check_sizes(output, header_sizes(args.header_sizes), header_sizes(args.header_sizes_win32))
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
