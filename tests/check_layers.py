#!/usr/bin/env python3
"""Fails on an include that runs up a layer: each room of the library may include only the rooms
below it (docs/ARCHITECTURE.md, "What may call what"). The build shows each layer only the
layers it links (cmake/KaltoLayers.cmake); this reads the sources, so it also catches a new room
whose rule is not written down yet and a link added against the layering.

Usage: check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

# What each room may include besides itself; "kaltodrv.h" is the public header.
MAY_INCLUDE = {
    "platform": set(),
    "codec": {"platform"},
    "link": {"codec", "platform"},
    "records": {"link", "codec", "platform", "kaltodrv.h"},
    "capture": {"link", "codec", "platform"},
    "settings": {"link", "codec", "platform"},
    "session": {"settings", "records", "capture", "link", "codec", "platform", "kaltodrv.h"},
    "interface": {"session", "settings", "records", "link", "codec", "platform", "kaltodrv.h"},
    "sim": {"capture", "link", "codec", "platform"},
}
# Headers the build writes (cmake/KaltoVersion.cmake), below every room.
GENERATED = {"kalto_version.h"}
# The rooms on top, which may include any room: the tool, tests, benchmarks, fuzz targets, samples,
# bindings.
ON_TOP = {"tools", "tests", "bench", "fuzz", "examples", "bindings", "include", "build", "cmake", "scripts", "docs"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".c"}


def main(root: pathlib.Path) -> int:
    faults = []
    checked = 0
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(root)
        room = relative.parts[0]
        if room.startswith(".") or room in ON_TOP or len(relative.parts) == 1:
            continue
        if room not in MAY_INCLUDE:
            faults.append(f"{relative}: room {room}/ has no rule in tests/check_layers.py")
            continue
        allowed = MAY_INCLUDE[room] | {room} | GENERATED
        checked += 1
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            first = target.split("/")[0] if "/" in target else target
            if first not in allowed:
                faults.append(f"{relative}: includes \"{target}\", which {room}/ may not")
    for fault in faults:
        print(fault)
    print(f"{checked} sources of {len(MAY_INCLUDE)} rooms read, {len(faults)} includes against the layering")
    return 1 if faults or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
