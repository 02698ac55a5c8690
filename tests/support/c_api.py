"""The C API as the header declares it and the .def exports it, for the checks of the host
samples and the bindings."""
import re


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
