"""The packed records of the legacy exports, as ctypes structures.

All records have 1-byte packing. Pointer fields take the platform's pointer size, so PluRecord is
71 bytes on 32-bit Windows and 79 with 64-bit pointers; SaleRecord is 101 everywhere.

Texts in these records are 8-bit in the scale's code page: the system's ANSI code page on
Windows, ISO 8859-1 on Linux (TEXT_ENCODING). The helpers below encode and decode with it and
refuse a character the code page has no byte for, rather than send a wrong one.
"""
from __future__ import annotations

import ctypes
import sys
from typing import Optional

TEXT_ENCODING = "mbcs" if sys.platform == "win32" else "latin-1"

# The scale reads a PLU's name as 36 bytes whatever the length of its text, and the item code as
# at most 10 digits.
PLU_NAME_SIZE = 36
PLU_CODE_DIGITS = 10
SALE_NAME_SIZE = 37
HOTKEYS_PER_PAGE = 84
PLUS_PER_CLUSTER = 4
NUTRIENTS = 12
NUTRITION_RECORDS_PER_CLUSTER = 4

_TextPointer = ctypes.POINTER(ctypes.c_char)


class PluRecord(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("Name", _TextPointer),
        ("LFCode", ctypes.c_int32),
        ("Code", _TextPointer),
        ("BarCode", ctypes.c_int32),
        ("UnitPrice", ctypes.c_int32),
        ("WeightUnit", ctypes.c_int32),
        ("Deptment", ctypes.c_int32),
        ("Tare", ctypes.c_double),
        ("ShlefTime", ctypes.c_int32),
        ("PackageType", ctypes.c_int32),
        ("PackageWeight", ctypes.c_double),
        ("Tolerance", ctypes.c_int32),
        ("Message1", ctypes.c_int32),
        ("Reserved", ctypes.c_uint8),
        ("Unused", ctypes.c_uint8 * 2),
        ("Message2", ctypes.c_uint8),
        ("Reserved2", ctypes.c_uint8),
        ("MultiLabel", ctypes.c_uint8),
        ("Rebate", ctypes.c_int8),
        ("Account", ctypes.c_int32),
    ]


class SaleRecord(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("UserID", ctypes.c_int32),
        ("Name", ctypes.c_char * SALE_NAME_SIZE),
        ("LFCode", ctypes.c_int32),
        ("UnitPrice", ctypes.c_double),
        ("WeightUnit", ctypes.c_int32),
        ("TotalPrice", ctypes.c_double),
        ("Weight", ctypes.c_double),
        ("SaleTime", ctypes.c_double),
        ("Rebate", ctypes.c_int32),
        ("OnlineTime", ctypes.c_double),
        ("Quantity", ctypes.c_int32),
        ("Clerk", ctypes.c_int32),
    ]

    @property
    def name(self) -> str:
        """The name decoded from the scale's code page."""
        return decode_text(self.Name)


class NutritionTableEntry(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Name", ctypes.c_char_p), ("iUnit", ctypes.c_uint8)]


class NutritionTableCluster(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Entries", NutritionTableEntry * NUTRIENTS)]


class PluNutritionRecord(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("LFCode", ctypes.c_int32),
        ("GroupTitle", ctypes.c_char_p),
        ("isPrint", ctypes.c_uint8 * NUTRIENTS),
        ("percent", ctypes.c_double * NUTRIENTS),
        ("value", ctypes.c_double * NUTRIENTS),
    ]


class PluNutritionCluster(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Records", PluNutritionRecord * NUTRITION_RECORDS_PER_CLUSTER)]


PluCluster = PluRecord * PLUS_PER_CLUSTER
HotkeyPage = ctypes.c_int32 * HOTKEYS_PER_PAGE


def encode_text(text: str, encoding: Optional[str] = None) -> bytes:
    """text in the scale's code page; UnicodeEncodeError for a character it cannot hold."""
    return text.encode(encoding or TEXT_ENCODING)


def decode_text(data: bytes, encoding: Optional[str] = None) -> str:
    """8-bit text from the scale up to its first zero byte."""
    return data.split(b"\0", 1)[0].decode(encoding or TEXT_ENCODING, errors="replace")


def text_buffer(text: Optional[str], most: int, size: int, encoding: Optional[str] = None):
    """A zero-filled buffer of size bytes holding text, or None for None. ValueError when the
    encoded text takes more than most bytes."""
    if text is None:
        return None
    data = encode_text(text, encoding)
    if len(data) > most:
        raise ValueError("%r takes %d bytes, at most %d fit" % (text, len(data), most))
    buffer = (ctypes.c_char * size)()
    ctypes.memmove(buffer, data, len(data))
    return buffer


def plu_record(name: Optional[str] = None, code: Optional[str] = None, encoding: Optional[str] = None,
               **fields) -> PluRecord:
    """A PluRecord whose Name points at a 36-byte buffer and Code at a zero-terminated one of at
    most 10 digits (the record keeps both alive). Other fields are given by their record names:
    LFCode=2001, UnitPrice=2890."""
    record = PluRecord(**fields)
    texts = (("Name", name, PLU_NAME_SIZE, PLU_NAME_SIZE), ("Code", code, PLU_CODE_DIGITS, PLU_CODE_DIGITS + 1))
    for field, text, most, size in texts:
        buffer = text_buffer(text, most, size, encoding)
        if buffer is not None:
            setattr(record, field, ctypes.cast(buffer, _TextPointer))
            # The structure holds the pointer only: keep the buffer with the record.
            record.__dict__.setdefault("_buffers", []).append(buffer)
    return record


def plu_cluster(records) -> "PluCluster":
    """Four PluRecords as the cluster the scale takes; ValueError for any other count."""
    records = list(records)
    if len(records) != PLUS_PER_CLUSTER:
        raise ValueError("a PLU cluster holds %d records, not %d" % (PLUS_PER_CLUSTER, len(records)))
    cluster = PluCluster(*records)
    cluster.__dict__["_buffers"] = [r.__dict__.get("_buffers") for r in records]
    return cluster
