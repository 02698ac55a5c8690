#!/usr/bin/env python3
"""Docs that cannot drift from the code: every export of the .def file is declared in the header
and named in docs/API.md, and API.md's table of result codes holds exactly the header's
KaltoError values.

Usage: check_docs.py SOURCE_DIR
       check_docs.py --faults SOURCE_DIR   (the check finds an export and a code made to drift)"""
import pathlib
import re
import sys
import tempfile


def def_exports(text):
    return [m.group(1) for m in re.finditer(r"^\s+([A-Za-z_]\w*)(?:@\d+)?\s+@(\d+)", text, re.M)]


def header_declarations(text):
    return set(re.findall(r"KALTO_API\s+[^;()]*?KALTO_CALL\s+([A-Za-z_]\w*)\s*\(", text))


def header_errors(text):
    body = re.search(r"typedef enum KaltoError \{(.*?)\} KaltoError;", text, re.S).group(1)
    return {name: int(value) for name, value in re.findall(r"(KALTO_\w+)\s*=\s*(-?\d+)", body)}


def documented_errors(text):
    return {name: int(value) for value, name in re.findall(r"^\|\s*(-\d+|0)(?: or more)?\s*\|\s*`(KALTO_\w+)`", text, re.M)} | (
        {"KALTO_OK": 0} if re.search(r"^\|\s*0 or more\s*\|\s*`KALTO_OK`", text, re.M) else {})


def main(root):
    root = pathlib.Path(root)
    exports = def_exports((root / "interface/kaltodrv.def").read_text(encoding="utf-8"))
    header = (root / "include/kaltodrv.h").read_text(encoding="utf-8")
    api = (root / "docs/API.md").read_text(encoding="utf-8")
    declared = header_declarations(header)
    failures = []
    for name in exports:
        if name not in declared:
            failures.append(f"{name}: in the .def, not declared in include/kaltodrv.h")
        if not re.search(r"[`\s]" + re.escape(name) + r"[`(]", api):
            failures.append(f"{name}: in the .def, not documented in docs/API.md")
    in_header, in_doc = header_errors(header), documented_errors(api)
    for name in sorted(set(in_header) | set(in_doc)):
        if in_header.get(name) != in_doc.get(name):
            failures.append(f"{name}: {in_header.get(name)} in the header, {in_doc.get(name)} in docs/API.md's table")
    for line in failures:
        print(line)
    print(f"{len(exports)} exports and {len(in_header)} codes checked, {len(failures)} faults")
    return 1 if failures or len(exports) < 34 or len(in_header) < 12 else 0


def faults_found(root):
    """Copies of the three files with an undocumented, undeclared export and a code that differs."""
    root = pathlib.Path(root)
    with tempfile.TemporaryDirectory() as scratch:
        copy = pathlib.Path(scratch)
        for part in ("interface/kaltodrv.def", "include/kaltodrv.h", "docs/API.md"):
            (copy / part).parent.mkdir(parents=True, exist_ok=True)
            (copy / part).write_text((root / part).read_text(encoding="utf-8"), encoding="utf-8")
        with open(copy / "interface/kaltodrv.def", "a", encoding="utf-8") as f:
            f.write("    kaltoScaleNotThere@4                         @999\n")
        api = (copy / "docs/API.md").read_text(encoding="utf-8")
        (copy / "docs/API.md").write_text(api.replace("| -10 | `KALTO_ERR_MEMORY_FULL`", "| -12 | `KALTO_ERR_MEMORY_FULL`"),
                                          encoding="utf-8")
        import contextlib
        import io
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            rc = main(copy)
        text = out.getvalue()
        expected = ["kaltoScaleNotThere: in the .def, not declared", "kaltoScaleNotThere: in the .def, not documented",
                    "KALTO_ERR_MEMORY_FULL: -10 in the header, -12"]
        missed = [e for e in expected if e not in text]
        for e in missed:
            print("not found: " + e)
        print(text, end="")
        return 0 if rc == 1 and not missed else 1


if __name__ == "__main__":
    if sys.argv[1] == "--faults":
        sys.exit(faults_found(sys.argv[2]))
    sys.exit(main(sys.argv[1]))
