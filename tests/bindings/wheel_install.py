#!/usr/bin/env python3
"""The Python binding's wheel as a plain user installs it: pip install --user into a fresh user
folder, offline, run from another folder, then the installed package imported from a third with
no source tree on the path, finding the library through the system's search path
(LD_LIBRARY_PATH) and pulling from kalto-sim. A wheel that misses a module, a package that only
works from its source folder or one that carries another version fails here.

Usage: wheel_install.py WHEEL LIBRARY_DIR KALTO_SIM ADDRESS VERSION
"""
import os
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simulators  # noqa: E402

PYTHON = "/usr/bin/python3"  # the system's, which has pip
PROBE = r'''
import json, os, pydoc, sys
import kaltodrv
print(json.dumps({
    "file": kaltodrv.__file__,
    "version": kaltodrv.__version__,
    "library": kaltodrv.version(),
    "help": pydoc.render_doc(kaltodrv.Scale, renderer=pydoc.plaintext),
    "sales": kaltodrv.Scale("udp:" + sys.argv[1]).sales.pull(),
    "path": sys.path,
}))
'''


def main(wheel, library_dir, sim, address, version):
    failures = []

    def check(name, ok, detail=""):
        print("%s %s%s" % ("ok    " if ok else "FAILED", name, (": " + detail) if detail and not ok else ""))
        if not ok:
            failures.append(name)

    names = zipfile.ZipFile(wheel).namelist()
    for module in ("__init__", "_library", "errors", "legacy", "records", "scale"):
        check("the wheel holds kaltodrv/%s.py" % module, "kaltodrv/%s.py" % module in names)
    check("the wheel is version %s" % version, os.path.basename(wheel).startswith("kaltodrv-%s-" % version))

    with tempfile.TemporaryDirectory() as base, tempfile.TemporaryDirectory() as elsewhere:
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("KALTODRV_LIBRARY", "PYTHONPATH", "PYTHONHOME")}
        environment.update(PYTHONUSERBASE=os.path.join(base, "user"), HOME=base, PIP_NO_INDEX="1",
                           PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
        # Debian marks its Python as system-managed; a user install says it goes to the user folder.
        install = subprocess.run([PYTHON, "-m", "pip", "install", "--user", "--no-index", "--no-deps",
                                  "--break-system-packages", os.path.abspath(wheel)],
                                 cwd=elsewhere, env=environment, capture_output=True, text=True, timeout=120)
        check("pip install --user takes the wheel", install.returncode == 0, install.stdout + install.stderr)

        # Without a library on the search path the import still works and the first call says
        # where it looked.
        lost = subprocess.run([PYTHON, "-c", "import kaltodrv; kaltodrv.version()"], cwd="/", env=environment,
                              capture_output=True, text=True, timeout=60)
        check("without the library the call names the places tried",
              lost.returncode != 0 and "LibraryNotFound" in lost.stderr and "libkaltodrv.so" in lost.stderr,
              lost.stderr)

        environment["LD_LIBRARY_PATH"] = library_dir
        scale = simulators.Simulator(sim, address, "--sales", simulators.SALES)
        try:
            probe = subprocess.run([PYTHON, "-c", PROBE, address], cwd="/", env=environment, capture_output=True,
                                   text=True, timeout=120)
        finally:
            scale.stop()
        check("the installed package runs from another folder", probe.returncode == 0, probe.stderr)
        if probe.returncode == 0:
            import json
            seen = json.loads(probe.stdout)
            check("it is the user folder's copy", seen["file"].startswith(os.path.join(base, "user")), seen["file"])
            check("no source tree on the path", not any("bindings" in p for p in seen["path"]), str(seen["path"]))
            check("package and library carry version %s" % version,
                  seen["version"] == version and seen["library"] == version, "%(version)s %(library)s" % seen)
            check("help() shows the kinds of record",
                  all(kind in seen["help"] for kind in ("items", "sales", "hotkeys", "messages", "nutrition")))
            expected = [(s["LFCode"], s["TotalPrice"]) for s in simulators.expected_sales()]
            check("the installed package pulls the simulator's sales",
                  [(s["LFCode"], s["TotalPrice"]) for s in seen["sales"]] == expected, str(seen["sales"]))
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
