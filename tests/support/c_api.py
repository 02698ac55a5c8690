"""The C API as the header declares it, the .def exports it and the compilers lay out its
records, for the checks of the host samples and the bindings."""
import re
import subprocess


def header_exports(header):
    """{name: argument count} of every function the header declares."""
    text = open(header, encoding="utf-8").read()
    found = {}
    for m in re.finditer(r"KALTO_API\s+[\w\s\*]+?KALTO_CALL\s+(\w+)\s*\(([^)]*)\)\s*;", text):
        params = [p for p in m.group(2).split(",") if p.strip() and p.strip() != "void"]
        found[m.group(1)] = len(params)
    return found


def def_exports(definition):
    """The names the library exports (lines "    NAME[@n] @ORDINAL"; comments do not count)."""
    names = set()
    for line in open(definition, encoding="utf-8"):
        m = re.match(r"^\s+(\w+)(@\d+)?\s+@\d+", line)
        if m:
            names.add(m.group(1))
    return names


def header_sizes(path):
    """{record: size} of the header's records: printed by the program tests/bindings/header_sizes.c
    builds, or read from the constants of its assembly (path ending in .s, a cross compiler's)."""
    if path.endswith(".s"):
        text = open(path, encoding="utf-8").read()
        return {name: int(size) for name, size in re.findall(r"^_?kalto_size_(\w+):\s*\.long\s+(\d+)", text, re.M)}
    out = subprocess.run([path], capture_output=True, text=True, timeout=60, check=True).stdout
    return {name: int(size) for name, size in (line.split() for line in out.splitlines() if line.strip())}
