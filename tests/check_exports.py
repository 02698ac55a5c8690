#!/usr/bin/env python3
"""Compares the export table of the built DLL with the table hosts depend on, by name and ordinal."""
import re
import subprocess
import sys


def read_expected(path):
    table = {}
    for line in open(path, encoding="ascii"):
        line = line.strip()
        if line and not line.startswith("#"):
            ordinal, name = line.split()
            table[int(ordinal)] = name
    return table


def read_dll(objdump, dll):
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    base = int(re.search(r"Ordinal Base\s+(\d+)", text).group(1))
    section = text.split("[Ordinal/Name Pointer] Table", 1)[1]
    table = {}
    for match in re.finditer(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", section, re.M):
        table[int(match.group(1)) + base] = match.group(2)
    return table


VERSION_NODE = "KALTODRV_1"


def check_shared_object(nm, so, expected):
    """The Linux library exports the same names, each at the version node, and nothing else at
    all: no symbol of the C++ library (a template instance, a type's information) leaks."""
    text = subprocess.run([nm, "-D", "--defined-only", "--with-symbol-versions", so], check=True,
                          capture_output=True, text=True).stdout
    names, failures = set(), []
    for line in text.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        kind, symbol = fields[-2], fields[-1]
        name, _, version = symbol.partition("@")
        version = version.lstrip("@")
        if kind == "A" and name == VERSION_NODE:
            continue  # the version node itself
        if kind != "T":
            failures.append(f"unexpected symbol {symbol} ({kind})")
            continue
        names.add(name)
        if version != VERSION_NODE:
            failures.append(f"{name} not at version {VERSION_NODE} ({symbol})")
    failures += [f"missing {n}" for n in sorted(set(expected.values()) - names)]
    failures += [f"unexpected export {n}" for n in sorted(names - set(expected.values()))]
    for line in failures:
        print(line)
    print(f"{len(expected)} passed, {len(failures)} failed" if not failures else f"0 passed, {len(failures)} failed")
    return 1 if failures else 0


def main():
    if sys.argv[1] == "--elf":
        return check_shared_object(sys.argv[2], sys.argv[3], read_expected(sys.argv[4]))
    objdump, dll, expected_path = sys.argv[1:4]
    expected = read_expected(expected_path)
    actual = read_dll(objdump, dll)
    failures = []
    for ordinal, name in sorted(expected.items()):
        if actual.get(ordinal) != name:
            failures.append(f"ordinal {ordinal}: expected {name}, found {actual.get(ordinal)}")
    for ordinal, name in sorted(actual.items()):
        if ordinal not in expected:
            failures.append(f"unexpected export {name} at ordinal {ordinal}")
        if "@" in name or name.startswith("_"):
            failures.append(f"decorated name {name}")
    for line in failures:
        print(line)
    print(f"{len(expected) - len([f for f in failures if f.startswith('ordinal')])} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
