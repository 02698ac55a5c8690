#!/usr/bin/env python3
"""Fails on an include that runs up a layer: each room of the library may include only the rooms
below it (docs/ARCHITECTURE.md, "What may call what"). The build shows each layer only the
layers it links (cmake/KaltoLayers.cmake); this reads the sources, so it also catches a new room
whose rule is not written down yet and a link added against the layering.

The tools are clients of the public API: tools/chain includes the public headers (and the CLI
helpers it shares with kalto), tools/kalto the public headers, the simulator, capture and the
platform and codec helpers named below, tools/console the public headers, tools/kalto and
tools/chain (the head office's dashboard). No
tool sends a protocol frame of its own: the raw-frame calls appear only where the raw commands
for field engineers live.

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
PUBLIC = {"kaltodrv.h", "kaltodrv.hpp"}
# The tools, each a room of its own: rooms they may include whole, and single headers of the
# library's rooms they use (the platform's console, files and folders; the codec's code pages,
# units and layouts that shape the CLI's files).
TOOLS_MAY_INCLUDE = {
    "tools/chain": PUBLIC | {
        # The head office reads and writes the CLI's record files.
        "tools/kalto/input_file.hpp", "tools/kalto/push_kinds.hpp", "tools/kalto/push_support.hpp",
        "tools/kalto/record_output.hpp",
        # The tools' one shape of a failed scale call, and kalto's exit codes the chain's map to.
        "tools/kalto/scale_failure.hpp", "tools/kalto/exit_codes.hpp",
    },
    "tools/kalto": PUBLIC | {
        "sim", "capture",
        "platform/console.hpp", "platform/file_lock.hpp", "platform/replacing_file.hpp", "platform/system.hpp",
        "platform/user_folders.hpp",
        "codec/frame_layout.hpp", "codec/hotkey_layout.hpp", "codec/json_depth.hpp", "codec/message_image.hpp",
        "codec/nutrition_wire_layout.hpp", "codec/protocol_arguments.hpp", "codec/protocol_commands.hpp",
        "codec/scale_code_page.hpp", "codec/units.hpp", "codec/utf8.hpp",
        # kalto's command line takes the other tools' commands.
        "tools/chain/chain_commands.hpp", "tools/console/serve_command.hpp", "tools/console/hq_serve_command.hpp",
    },
    # The head office's dashboard (hq_*) is a client of the head office's own functions.
    "tools/console": PUBLIC | {"tools/kalto", "tools/chain"},
}
# Calls that send a frame the caller laid out, and the only sources of tools/ that may make them:
# the raw commands (kalto raw, the console's raw page) and the session's calls they go through.
RAW_FRAME_CALL = re.compile(r"\b(kaltoScaleRaw(Send|Request)|rawSend|rawRequest|RawSend|RawRequest|"
                            r"kaltoTransfercmddata|kaltoUploadData|kaltoTransferData|SendCommand|RequestData)\s*\(")
RAW_FRAME_PLACES = {"tools/kalto/raw_commands.cpp", "tools/kalto/scale_raw.cpp", "tools/kalto/session.hpp",
                    "tools/console/api_scales.cpp"}
# Headers the build writes (cmake/KaltoVersion.cmake), below every room.
GENERATED = {"kalto_version.h"}
# The rooms on top, which may include any room: tests, benchmarks, fuzz targets, samples,
# bindings.
ON_TOP = {"tests", "bench", "fuzz", "examples", "bindings", "include", "build", "cmake", "scripts", "docs"}


def tool_faults(relative: pathlib.PurePath, room: str, text: str) -> list:
    allowed = TOOLS_MAY_INCLUDE[room]
    faults = []
    for target in INCLUDE.findall(text):
        parts = target.split("/")
        if target in allowed or target in GENERATED or target.startswith(room + "/"):
            continue
        if parts[0] in allowed or "/".join(parts[:2]) in allowed:
            continue
        faults.append(f"{relative}: includes \"{target}\", which {room}/ may not")
    if relative.as_posix() not in RAW_FRAME_PLACES:
        for call in RAW_FRAME_CALL.finditer(text):
            faults.append(f"{relative}: calls {call.group(1)}, a raw frame outside the raw commands")
    return faults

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
        if room == "tools" and len(relative.parts) > 2:
            room = "/".join(relative.parts[:2])
            if room not in TOOLS_MAY_INCLUDE:
                faults.append(f"{relative}: room {room}/ has no rule in tests/check_layers.py")
                continue
            checked += 1
            faults += tool_faults(relative, room, path.read_text(encoding="utf-8", errors="replace"))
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
    rooms = len(MAY_INCLUDE) + len(TOOLS_MAY_INCLUDE)
    print(f"{checked} sources of {rooms} rooms read, {len(faults)} includes against the layering")
    return 1 if faults or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
