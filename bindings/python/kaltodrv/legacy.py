"""The 34 exports of the one-connection API, for hosts that need them as they are.

    from kaltodrv import legacy
    drv = legacy.Legacy()
    drv.kaltoConnectEx(0, b"store.ini", b"192.168.1.50")

Every export is there under its own name with its C types set, so ctypes checks each argument.
Texts are bytes in the scale's code page (records.encode_text). Where the library reads an
array through a pointer, the argument's type fixes its length (a PLU cluster of exactly four
records, a hotkey page of 84 numbers), and the calls taking a pointer and a length check the
length against the buffer before calling: a wrong one raises ValueError and nothing is sent.
kaltoPLUToStr writes a line of unbounded length: plu_to_str uses kaltoPLUToStrEx instead.
"""
from __future__ import annotations

import ctypes
import json
from typing import Callable, List, Optional

from . import _library
from .records import (HotkeyPage, NutritionTableCluster, PluCluster, PluNutritionCluster, PluRecord, SaleRecord,
                      TEXT_ENCODING)

i32 = ctypes.c_int32
text = ctypes.c_char_p
bytes_in = ctypes.c_char_p
bytes_out = ctypes.POINTER(ctypes.c_char)

# int32_t cb(const void* data, int32_t number, int32_t total)
KaltoCallback = _library.FUNCTYPE(i32, ctypes.c_void_p, i32, i32)

# Name: (argument types). Every export answers int32_t.
EXPORTS = {
    "kaltoConnect": (i32, text, i32, text, i32),
    "kaltoConnectEx": (i32, text, text),
    "kaltoDisConnect": (i32,),
    "kaltoDisConnectEx": (text,),
    "kaltoTransferPLUCluster": (ctypes.POINTER(PluCluster),),
    "kaltoTransferPLU": (bytes_in, i32),
    "kaltoClearPLUData": (),
    "kaltoTransferPLUByJson": (text,),
    "kaltoPLUToStr": (ctypes.POINTER(PluRecord), bytes_out),
    "kaltoPLUToStrEx": (ctypes.POINTER(PluRecord), bytes_out, i32),
    "kaltoTransferHotkey": (ctypes.POINTER(HotkeyPage), i32),
    "kaltoUploadPluData": (KaltoCallback,),
    "kaltoTransferMessage": (i32, text, i32),
    "kaltoClearMessage": (),
    "kaltoUploadMessage": (KaltoCallback,),
    "kaltoTransferNutritionTableCluster": (ctypes.POINTER(NutritionTableCluster),),
    "kaltoTransferNutritionTableClusterByJson": (text,),
    "kaltoTransferPluNutritionCluster": (ctypes.POINTER(PluNutritionCluster),),
    "kaltoTransferPluNutritionClusterByJson": (text,),
    "kaltoClearPluNutritionData": (),
    "kaltoUploadSaleData": (i32, KaltoCallback),
    "kaltoUploadSaleDataEx": (i32, KaltoCallback),
    "kaltoGetPluWeight": (ctypes.POINTER(ctypes.c_double),),
    "kaltoTransfercmddata": (i32, i32, i32, i32, bytes_in, i32),
    "kaltoUploadData": (i32, i32, i32, bytes_out, i32),
    "kaltoTransferData": (bytes_in, i32, bytes_in, i32),
    "CorvoConnect": (i32, text, i32, text, i32),
    "CorvoConnectEx": (i32, text, text),
    "CorvoDisConnect": (i32,),
    "CorvoDisConnectEx": (text,),
    "CorvoTransferPLUCluster": (ctypes.POINTER(PluCluster),),
    "CorvoTransferHotkey": (ctypes.POINTER(HotkeyPage), i32),
    "CorvoTransferMessage": (i32, text, i32),
    "CorvoClearPLUData": (),
}


def _check_length(buffer, length: int, what: str) -> None:
    size = len(buffer) if buffer is not None else 0
    if length > size:
        raise ValueError("%s: length %d, but the buffer holds %d bytes" % (what, length, size))


class Legacy:
    """The library's legacy exports. library: a path, or None to find it (_library.load)."""

    def __init__(self, library: Optional[str] = None, encoding: str = TEXT_ENCODING):
        self.library = _library.load(library)
        self.encoding = encoding
        for name, argtypes in EXPORTS.items():
            raw = _library.declare(self.library, name, i32, argtypes)
            setattr(self, "_" + name, raw)
            if not hasattr(type(self), name):
                setattr(self, name, raw)

    # The exports that take a pointer and a length: the length is checked against the buffer.
    def kaltoTransferPLU(self, data: bytes, length: int) -> int:
        _check_length(data, length, "kaltoTransferPLU")
        return self._kaltoTransferPLU(data, length)

    def kaltoTransfercmddata(self, command: int, argLow: int, argHigh: int, reserved: int, data: bytes,
                             length: int) -> int:
        _check_length(data, length, "kaltoTransfercmddata")
        return self._kaltoTransfercmddata(command, argLow, argHigh, reserved, data, length)

    def kaltoUploadData(self, command: int, argLow: int, argHigh: int, buffer, length: int) -> int:
        """buffer: a writable ctypes array, e.g. ctypes.create_string_buffer(256)."""
        _check_length(buffer, length, "kaltoUploadData")
        return self._kaltoUploadData(command, argLow, argHigh, buffer, length)

    def kaltoTransferData(self, header: bytes, headerHigh: int, data: bytes, length: int) -> int:
        _check_length(header, headerHigh + 1, "kaltoTransferData header")
        _check_length(data, length, "kaltoTransferData")
        return self._kaltoTransferData(header, headerHigh, data, length)

    def kaltoPLUToStr(self, record: PluRecord, line) -> int:
        """As the export, with the line's size taken from the buffer (kaltoPLUToStrEx)."""
        return self._kaltoPLUToStrEx(record, line, len(line))

    def kaltoPLUToStrEx(self, record: PluRecord, line, size: int) -> int:
        _check_length(line, size, "kaltoPLUToStrEx")
        return self._kaltoPLUToStrEx(record, line, size)

    # Conveniences over the exports.
    def plu_to_str(self, record: PluRecord) -> str:
        """The record's tab-separated line, decoded."""
        needed = self._kaltoPLUToStrEx(record, None, 0)
        line = ctypes.create_string_buffer(max(needed, 1))
        if self._kaltoPLUToStrEx(record, line, len(line)) != 0:
            raise ValueError("the record gives no line")
        return line.value.decode(self.encoding, errors="replace")

    def upload_json(self, export: Callable, *arguments) -> tuple:
        """Runs an upload export that hands JSON texts to its callback (kaltoUploadPluData,
        kaltoUploadMessage, kaltoUploadSaleDataEx with its sendClosing first) and answers
        (result, [decoded objects in callback order])."""
        objects: List[dict] = []

        def on_record(data, number, total):
            objects.append(json.loads(ctypes.string_at(data).decode(self.encoding, errors="replace")))
            return 0

        callback = KaltoCallback(on_record)
        result = export(*arguments, callback)
        return result, objects

    def upload_sales(self, send_closing: int = 0) -> tuple:
        """kaltoUploadSaleData: (result, [SaleRecord copies]); the empty second record of the last
        block (odd counts) is left out."""
        sales: List[SaleRecord] = []
        counts = []

        def on_block(data, number, total):
            pair = ctypes.cast(data, ctypes.POINTER(SaleRecord * 2)).contents
            counts.append(total)
            for k in range(2):
                if (number - 1) * 2 + k < total:
                    sales.append(SaleRecord.from_buffer_copy(pair[k]))
            return 0

        callback = KaltoCallback(on_block)
        result = self.kaltoUploadSaleData(send_closing, callback)
        return result, sales

    def weight(self) -> tuple:
        """kaltoGetPluWeight: (result, weight)."""
        value = ctypes.c_double()
        result = self.kaltoGetPluWeight(ctypes.byref(value))
        return result, value.value
