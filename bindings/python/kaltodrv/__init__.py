"""kaltodrv for Python: label scales over UDP or a serial port, through the kaltodrv library.

    import kaltodrv
    with kaltodrv.Scale("udp:192.168.1.50") as scale:
        scale.items.push([{"LFCode": 2001, "Name": "Gruyère AOP", "UnitPrice": 28.9, "WeightUnit": 4}])
        for sale in scale.sales.pull(close=True):
            print(sale["Name"], sale["TotalPrice"])

The one-connection exports of older hosts are in kaltodrv.legacy; the records in kaltodrv.records.
"""
from ._library import LibraryNotFound, load
from . import legacy, records
from .errors import ErrorCode, KaltoError
from .scale import Record, Scale, error_text, version

__all__ = ["ErrorCode", "KaltoError", "LibraryNotFound", "Record", "Scale", "error_text", "load", "legacy",
           "records", "version"]
__version__ = "1.0.0"
