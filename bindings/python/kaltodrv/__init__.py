"""kaltodrv for Python: label scales over UDP or a serial port, through the kaltodrv library.

    import kaltodrv
    with kaltodrv.Scale("udp:192.168.1.50") as scale:
        scale.items.push([{"LFCode": 2001, "Name": "Gruyère AOP", "UnitPrice": 28.9, "WeightUnit": 4}])
        for sale in scale.sales.stream(close=True):
            print(sale["Name"], sale["TotalPrice"])

help(kaltodrv.Scale) lists what a scale offers. The library is looked for as kaltodrv.load says;
on Windows the DLL's width must match the interpreter's: the 32-bit kaltodrv.dll for a 32-bit
Python, the 64-bit one (the win64 zip) for a 64-bit Python.

The one-connection exports of older hosts are in kaltodrv.legacy; the records in kaltodrv.records.
"""
from ._library import LibraryNotFound, load
from . import legacy, records
from .errors import ErrorCode, KaltoError
from .scale import Nutrition, Record, Records, Sales, Scale, error_text, options_info, version

__all__ = ["ErrorCode", "KaltoError", "LibraryNotFound", "Nutrition", "Record", "Records", "Sales", "Scale",
           "error_text", "load", "legacy", "options_info", "records", "version"]
__version__ = "1.0.0"
