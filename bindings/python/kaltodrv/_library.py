"""Finding and loading the kaltodrv library.

The library is looked for, in this order: the file named by KALTODRV_LIBRARY; the package's own
folder; the system's library search path (LD_LIBRARY_PATH and the linker cache on Linux, PATH on
Windows). Exports and callbacks are stdcall on 32-bit Windows and the C convention elsewhere.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from typing import Callable, Optional, Sequence

ENVIRONMENT_VARIABLE = "KALTODRV_LIBRARY"

if sys.platform == "win32":
    LIBRARY_FILES = ["kaltodrv.dll"]
    _Loader = ctypes.WinDLL  # stdcall on 32-bit Windows; the one convention on 64-bit
    FUNCTYPE = ctypes.WINFUNCTYPE
else:
    # The development name, then the run-time one (an installed library without its -dev link).
    LIBRARY_FILES = ["libkaltodrv.so", "libkaltodrv.so.1"]
    _Loader = ctypes.CDLL
    FUNCTYPE = ctypes.CFUNCTYPE


class LibraryNotFound(OSError):
    """No kaltodrv library could be loaded; the message lists the places tried."""


def _candidates() -> list:
    found = []
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        return [named]
    here = os.path.dirname(os.path.abspath(__file__))
    found += [os.path.join(here, name) for name in LIBRARY_FILES]
    found += LIBRARY_FILES  # the system's search path
    located = ctypes.util.find_library("kaltodrv")
    if located:
        found.append(located)
    return found


_loaded: dict = {}


def load(path: Optional[str] = None) -> ctypes.CDLL:
    """The library at path, or the one found as the module's docstring says. Loaded once per path."""
    tried = [path] if path else _candidates()
    errors = []
    for candidate in tried:
        if candidate in _loaded:
            return _loaded[candidate]
        if os.path.sep in candidate and not os.path.exists(candidate):
            errors.append("%s: no such file" % candidate)
            continue
        try:
            library = _Loader(candidate)
        except OSError as e:
            errors.append("%s: %s" % (candidate, e))
            continue
        _loaded[candidate] = library
        return library
    width = ""
    if sys.platform == "win32":
        # A DLL of the other width is there but does not load ("not a valid Win32 application").
        width = " (this Python is %d-bit: it loads only the %d-bit kaltodrv.dll)" % ((ctypes.sizeof(ctypes.c_void_p) * 8,) * 2)
    raise LibraryNotFound("kaltodrv library not found%s (set %s to its path); tried: %s"
                          % (width, ENVIRONMENT_VARIABLE, "; ".join(errors)))


def declare(library: ctypes.CDLL, name: str, restype, argtypes: Sequence) -> Callable:
    """The export name of library with its result and argument types set."""
    function = getattr(library, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function
