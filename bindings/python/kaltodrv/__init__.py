"""kaltodrv for Python: label scales over UDP or a serial port, through the kaltodrv library.

The one-connection exports are in kaltodrv.legacy; their records in kaltodrv.records.
"""
from ._library import LibraryNotFound, load
from . import legacy, records

__all__ = ["LibraryNotFound", "load", "legacy", "records"]
__version__ = "1.0.0"
