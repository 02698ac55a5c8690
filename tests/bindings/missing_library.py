#!/usr/bin/env python3
"""Runs the C# binding's MissingLibraryTest from a folder holding the binding and its loader map
but no kaltodrv library, with no LD_LIBRARY_PATH, and passes when its own checks do.

Usage: missing_library.py MONO DOTNET_BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def main(mono, built):
    with tempfile.TemporaryDirectory() as folder:
        for name in ("Kaltodrv.dll", "Kaltodrv.dll.config", "MissingLibraryTest.exe"):
            shutil.copy(os.path.join(built, name), folder)
        environment = {key: value for key, value in os.environ.items() if key != "LD_LIBRARY_PATH"}
        run = subprocess.run([mono, os.path.join(folder, "MissingLibraryTest.exe")], cwd=folder, env=environment,
                             capture_output=True, text=True, timeout=120)
    print(run.stdout + run.stderr)
    own = re.search(r"^(\d+) passed, (\d+) failed\s*$", run.stdout, re.M)
    return 0 if run.returncode == 0 and own and int(own.group(1)) > 0 and own.group(2) == "0" else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
