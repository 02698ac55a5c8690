"""One scale through the handle API: texts are UTF-8, records are dicts in the shapes of
docs/FILES.md, and every failure raises KaltoError.

    with Scale("udp:192.168.1.50", {"login": "1234", "retries": 3}) as scale:
        scale.items.push([{"LFCode": 2001, "Name": "Gruyère AOP", "UnitPrice": 28.9, "WeightUnit": 4}])
        items = scale.items.pull()
        for sale in scale.sales.stream(close=True):   # one at a time; closed once all are taken
            print(sale["Name"], sale["TotalPrice"])
        print(scale.weight(), scale.info()["decimal"])

Different Scale objects are independent and may be used from different threads at once.
"""
from __future__ import annotations

import ctypes
import json
import queue
import threading
from typing import Any, Callable, Dict, Iterable, Iterator, List, Mapping, Optional, Tuple, Union

from . import _library
from .errors import KaltoError

Record = Dict[str, Any]
Options = Union[str, Mapping[str, Any], None]
ProgressHandler = Callable[[int, int], None]

i32 = ctypes.c_int32
handle_t = ctypes.c_void_p
utf8 = ctypes.c_char_p
# int32_t cb(void* user, const char* json, int32_t index, int32_t total)
RecordCallback = _library.FUNCTYPE(i32, ctypes.c_void_p, ctypes.c_char_p, i32, i32)
# void cb(void* user, int32_t done, int32_t total)
ProgressCallback = _library.FUNCTYPE(None, ctypes.c_void_p, i32, i32)

# Name: (result type, argument types).
EXPORTS = {
    "kaltoVersion": (ctypes.c_char_p, ()),
    "kaltoScaleOpen": (i32, (utf8, utf8, ctypes.POINTER(handle_t))),
    "kaltoScaleClose": (i32, (handle_t,)),
    "kaltoScaleAbort": (i32, (handle_t,)),
    "kaltoScaleLastError": (i32, (handle_t, ctypes.c_char_p, i32)),
    "kaltoErrorText": (ctypes.c_char_p, (i32,)),
    "kaltoScaleSetProgress": (i32, (handle_t, ProgressCallback, ctypes.c_void_p)),
    "kaltoScaleItemsPush": (i32, (handle_t, utf8)),
    "kaltoScaleItemsPull": (i32, (handle_t, RecordCallback, ctypes.c_void_p)),
    "kaltoScaleItemsClear": (i32, (handle_t,)),
    "kaltoScaleHotkeysPush": (i32, (handle_t, utf8)),
    "kaltoScaleHotkeysPull": (i32, (handle_t, RecordCallback, ctypes.c_void_p)),
    "kaltoScaleMessagesPush": (i32, (handle_t, utf8)),
    "kaltoScaleMessagesPull": (i32, (handle_t, RecordCallback, ctypes.c_void_p)),
    "kaltoScaleMessagesClear": (i32, (handle_t,)),
    "kaltoScaleNutritionTablePush": (i32, (handle_t, utf8)),
    "kaltoScaleNutritionPush": (i32, (handle_t, utf8)),
    "kaltoScaleNutritionClear": (i32, (handle_t,)),
    "kaltoScaleSalesPull": (i32, (handle_t, i32, RecordCallback, ctypes.c_void_p)),
    "kaltoScaleWeight": (i32, (handle_t, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(i32))),
    "kaltoScaleRawSend": (i32, (handle_t, i32, i32, ctypes.c_char_p, i32)),
    "kaltoScaleRawRequest": (i32, (handle_t, i32, i32, ctypes.c_char_p, i32, ctypes.c_char_p, i32)),
    "kaltoScaleInfo": (i32, (handle_t, ctypes.c_char_p, i32)),
    "kaltoOptionsInfo": (i32, (utf8, ctypes.c_char_p, i32)),
    "kaltoScaleWeightEx": (i32, (handle_t, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(i32), ctypes.c_char_p, i32)),
    "kaltoScaleSetTimeouts": (i32, (handle_t, i32, i32)),
    "kaltoScaleSalesCount": (i32, (handle_t,)),
    "kaltoScaleRecordsWritten": (i32, (handle_t,)),
    "kaltoScaleOsError": (i32, (handle_t, ctypes.c_char_p, i32)),
    "kaltoScaleItemsPullBlocks": (i32, (handle_t, ctypes.POINTER(i32), i32, RecordCallback, ctypes.c_void_p)),
}

MESSAGE_SIZE = 1024
RAW_PAYLOAD_SIZE = 256


class _Api:
    """The handle exports of one library, with their types set."""

    def __init__(self, library: ctypes.CDLL):
        for name, (restype, argtypes) in EXPORTS.items():
            try:
                setattr(self, name, _library.declare(library, name, restype, argtypes))
            except AttributeError:  # a library older than the export
                setattr(self, name, _missing(name))

    def _error_text(self, code: int) -> str:
        return self.kaltoErrorText(code).decode("utf-8", errors="replace")


def _missing(name: str) -> Callable:
    def call(*arguments):
        raise NotImplementedError("the kaltodrv library loaded has no %s: a newer one is needed" % name)
    return call


_apis: Dict[int, _Api] = {}


def _api(path: Optional[str]) -> _Api:
    library = _library.load(path)
    key = id(library)
    if key not in _apis:
        _apis[key] = _Api(library)
    return _apis[key]


def version(library: Optional[str] = None) -> str:
    """The library's version text."""
    return _api(library).kaltoVersion().decode("utf-8")


def error_text(code: int, library: Optional[str] = None) -> str:
    """The library's fixed text for a result code."""
    return _api(library)._error_text(code)


def _info(export: Callable, first, call: str, last_error: Callable[[int], str]) -> Dict[str, Any]:
    """The JSON object an info export writes: asked for its size first, then written."""
    size = export(first, None, 0)
    while size > 0:
        buffer = ctypes.create_string_buffer(size)
        needed = export(first, buffer, size)
        if needed <= size:
            return json.loads(buffer.value.decode("utf-8"))
        size = needed  # it grew between the two calls
    raise KaltoError(size, last_error(size), call)


def options_info(options: Options = None, library: Optional[str] = None) -> Dict[str, Any]:
    """The settings an options text or mapping gives (as Scale takes them), without any scale:
    decimal, language, retries, interval, codepage, trace ... (docs/API.md). KaltoError with
    BAD_ARGUMENT for options a Scale would refuse, the text saying why."""
    api = _api(library)

    def last_error(code: int) -> str:
        message = ctypes.create_string_buffer(MESSAGE_SIZE)
        api.kaltoScaleLastError(None, message, MESSAGE_SIZE)
        return message.value.decode("utf-8", errors="replace") or api._error_text(code)

    return _info(api.kaltoOptionsInfo, _options_text(options), "options_info", last_error)


def _options_text(options: Options) -> bytes:
    if options is None:
        return b""
    if isinstance(options, str):
        return options.encode("utf-8")
    parts = []
    for key, value in options.items():
        value = ("1" if value else "0") if isinstance(value, bool) else str(value)
        if any(c in key + value for c in ";=") or not key:
            raise ValueError("option %r=%r: keys and values cannot hold ';' or '='" % (key, value))
        parts.append("%s=%s" % (key, value))
    return ";".join(parts).encode("utf-8")


def _records_text(records: Iterable[Mapping[str, Any]]) -> bytes:
    records = list(records)
    if not all(isinstance(r, Mapping) for r in records):
        raise TypeError("records are mappings of field names to values")
    return json.dumps(records, ensure_ascii=False).encode("utf-8")


class Scale:
    """One scale, opened by the constructor (the login included) and closed by close() or at the
    end of a with block. target: "udp:HOST[:PORT]" or "serial:PORT[:BAUD]". options: a mapping
    or "key=value;..." (login, retries, interval, decimal, language, trace, capture, codepage,
    settings). library: the library's path, else it is found as kaltodrv.load finds it.

    What the scale holds is reached through items, hotkeys, messages, nutrition and sales (each
    with push / pull / stream / clear as the scale allows); every failure raises KaltoError."""

    def __init__(self, target: str, options: Options = None, *, library: Optional[str] = None):
        self._api = _api(library)
        self._handle = handle_t()
        self._progress = ProgressCallback()
        self.target = target
        code = self._api.kaltoScaleOpen(target.encode("utf-8"), _options_text(options), ctypes.byref(self._handle))
        if code < 0 or not self._handle.value:
            self._handle = handle_t()
            raise KaltoError(code, self._last_error(code), "open %s" % target)
        self._items = Records(self, "Items", clear=True)
        self._hotkeys = Records(self, "Hotkeys", clear=False)
        self._messages = Records(self, "Messages", clear=True)
        self._nutrition = Nutrition(self)
        self._sales = Sales(self)

    # What the scale holds
    @property
    def items(self) -> "Records":
        """The items (PLUs): dicts with LFCode, Name, Code, UnitPrice (currency units),
        WeightUnit, Tare ... as docs/FILES.md shows them. push(list) -> count written,
        pull() -> list, stream() -> generator, clear()."""
        return self._items

    @property
    def hotkeys(self) -> "Records":
        """The hotkeys: dicts {"Key": n, "PLU": n}. push(list) -> count, pull(), stream();
        the scale has no clear for them."""
        return self._hotkeys

    @property
    def messages(self) -> "Records":
        """The label messages: dicts {"Number": n, "MsgText": "..."} (CR LF between lines).
        push(list) -> count, pull(), stream(), clear()."""
        return self._messages

    @property
    def nutrition(self) -> "Nutrition":
        """Nutrition data, push only: push_table(nutrients) (twelve {"Name", "iUnit"}), then
        push(values) ({"LFCode", "GroupTitle", "isPrint", "percent", "value"}), clear()."""
        return self._nutrition

    @property
    def sales(self) -> "Sales":
        """The sales the scale recorded: pull(close=False) -> list, stream(close=False) ->
        generator; with close=True the scale drops them once every one was taken."""
        return self._sales

    # Life
    def close(self) -> None:
        """Logs out and frees the handle; a second close does nothing. KaltoError when the logout
        failed (the handle is gone all the same)."""
        handle, self._handle = self._handle, handle_t()
        if handle.value:
            code = self._api.kaltoScaleClose(handle)
            if code < 0:
                raise KaltoError(code, self._api._error_text(code), "close")

    def __enter__(self) -> "Scale":
        return self

    def __exit__(self, kind, value, traceback) -> None:
        if kind is None:
            self.close()
        else:
            try:
                self.close()  # the block's own exception is the one to see
            except KaltoError:
                pass

    def __del__(self):
        try:
            if self._handle.value:
                self._api.kaltoScaleClose(self._handle)
        except Exception:
            pass

    @property
    def closed(self) -> bool:
        return not self._handle.value

    def abort(self) -> None:
        """Ends a call running on this scale in another thread with ABORTED."""
        if self._handle.value:
            self._api.kaltoScaleAbort(self._handle)

    def on_progress(self, handler: Optional[ProgressHandler]) -> None:
        """handler(done, total) during long pushes and pulls (total -1 when not known); None: off."""
        # ProgressCallback() is the NULL function pointer: no progress.
        callback = ProgressCallback(lambda user, done, total: handler(done, total)) if handler else ProgressCallback()
        self._check(self._api.kaltoScaleSetProgress(self._live(), callback, None), "on_progress")
        self._progress = callback  # kept alive while the library may call it

    # Readings and raw frames
    def weight(self) -> float:
        """The live weight in the scale's weight unit."""
        return self.reading()[0]

    def reading(self) -> Tuple[float, bool]:
        """(weight, stable)."""
        weight = ctypes.c_double()
        stable = i32()
        self._check(self._api.kaltoScaleWeight(self._live(), ctypes.byref(weight), ctypes.byref(stable)), "weight")
        return weight.value, bool(stable.value)

    def raw_send(self, command: int, argument: int = 0, data: bytes = b"") -> None:
        """A frame of command, argument and data (at most 256 bytes); KaltoError unless acknowledged."""
        self._check(self._api.kaltoScaleRawSend(self._live(), command, argument, data, len(data)), "raw_send")

    def raw_request(self, command: int, argument: int = 0, data: bytes = b"", reply_size: int = RAW_PAYLOAD_SIZE) -> bytes:
        """The payload of the scale's reply, at most reply_size bytes."""
        reply = ctypes.create_string_buffer(reply_size)
        length = self._check(self._api.kaltoScaleRawRequest(self._live(), command, argument, data, len(data),
                                                            reply, reply_size), "raw_request")
        return reply.raw[:length]

    def reading_text(self) -> Tuple[float, bool, str]:
        """(weight, stable, text): the reading and the weight as the display shows it ("1.500";
        "" while the scale shows no number)."""
        weight = ctypes.c_double()
        stable = i32()
        text = ctypes.create_string_buffer(64)
        self._check(self._api.kaltoScaleWeightEx(self._live(), ctypes.byref(weight), ctypes.byref(stable), text, 64),
                    "reading_text")
        return weight.value, bool(stable.value), text.value.decode("utf-8", "replace")

    # Settings and what the last call left
    def info(self) -> Dict[str, Any]:
        """What the handle works with: target, baud (the speed the login found; 0 over UDP),
        decimal, language, retries, interval, codepage, trace ... (never the login code)."""
        return _info(self._api.kaltoScaleInfo, self._live(), "info", self._last_error)

    def set_timeouts(self, retries: int, interval: int) -> None:
        """The retries (0 to 10) and reply wait in ms (1 to 600000) of later calls and the close."""
        self._check(self._api.kaltoScaleSetTimeouts(self._live(), retries, interval), "set_timeouts")

    def sales_count(self) -> int:
        """How many sale records the scale holds; nothing is pulled or closed."""
        return self._check(self._api.kaltoScaleSalesCount(self._live()), "sales_count")

    @property
    def records_written(self) -> int:
        """The records the last call wrote (a push, as far as the scale took them) or delivered
        (a pull), also after it failed part-way: resume a push from there."""
        return self._check(self._api.kaltoScaleRecordsWritten(self._live()), "records_written")

    @property
    def os_error(self) -> Tuple[int, str]:
        """(number, text): the system's error behind the last call's CHANNEL failure; (0, "") for none."""
        text = ctypes.create_string_buffer(MESSAGE_SIZE)
        number = self._api.kaltoScaleOsError(self._live(), text, MESSAGE_SIZE)
        return number, text.value.decode("utf-8", "replace")

    # For the record kinds
    def _live(self) -> handle_t:
        if not self._handle.value:
            raise ValueError("the scale %s is closed" % self.target)
        return self._handle

    def _check(self, result: int, call: str) -> int:
        if result >= 0:
            return result
        raise KaltoError(result, self._last_error(result), call)

    def _last_error(self, code: int) -> str:
        """The library's message for the last call on this scale (with no handle: this thread's
        last failed open), else its fixed text for code."""
        message = ctypes.create_string_buffer(MESSAGE_SIZE)
        self._api.kaltoScaleLastError(self._handle if self._handle.value else None, message, MESSAGE_SIZE)
        return message.value.decode("utf-8", errors="replace") or self._api._error_text(code)

    def _pull(self, call: str, export: Callable, *arguments) -> List[Record]:
        records: List[Record] = []
        failures: List[BaseException] = []

        def on_record(user, text, index, total):
            try:
                records.append(json.loads(text.decode("utf-8")))
                return 0
            except BaseException as e:  # stops the pull; raised below
                failures.append(e)
                return 1

        callback = RecordCallback(on_record)
        result = export(self._live(), *arguments, callback, None)
        if failures:
            raise failures[0]
        self._check(result, call)
        return records


    def _stream(self, call: str, export: Callable, *arguments) -> Iterator[Record]:
        """The records of a pull one at a time, while the pull runs on a thread of its own. A
        record counts as taken only when the next one is asked for (or the stream ends), so a
        pull with closing closes only after the host went through every record; leaving the
        stream early stops the pull (and so no closing goes out)."""
        handle = self._live()
        records: "queue.Queue" = queue.Queue(maxsize=1)
        answers: "queue.Queue" = queue.Queue(maxsize=1)

        def on_record(user, text, index, total):
            records.put(("record", text))  # copied by ctypes: the library's text is gone after
            return 0 if answers.get() else 1

        callback = RecordCallback(on_record)

        def run():
            result = -1
            try:
                result = export(handle, *arguments, callback, None)
            finally:
                records.put(("end", result))

        worker = threading.Thread(target=run, name="kaltodrv " + call, daemon=True)
        worker.start()
        ended = False
        try:
            while True:
                kind, value = records.get()
                if kind == "end":
                    ended = True
                    self._check(value, call)
                    return
                yield json.loads(value.decode("utf-8"))
                answers.put(True)
        finally:
            if not ended:
                answers.put(False)  # the record waiting in the callback stops the pull
                while records.get()[0] != "end":
                    answers.put(False)
            worker.join()


class Records:
    """One kind of record the scale holds: push, pull, stream and, where the scale can, clear."""

    def __init__(self, scale: Scale, kind: str, clear: bool):
        self._scale = scale
        self._kind = kind
        self._can_clear = clear

    def push(self, records: Iterable[Mapping[str, Any]]) -> int:
        """Writes the records; answers how many were written."""
        export = getattr(self._scale._api, "kaltoScale%sPush" % self._kind)
        return self._scale._check(export(self._scale._live(), _records_text(records)), self._kind.lower() + ".push")

    def pull(self) -> List[Record]:
        """Every record of this kind the scale holds, in the scale's order."""
        export = getattr(self._scale._api, "kaltoScale%sPull" % self._kind)
        return self._scale._pull(self._kind.lower() + ".pull", export)

    def pull_blocks(self, blocks: Iterable[int]) -> List[Record]:
        """Items only: those of the listed item-memory blocks (block b holds the items at places
        4b to 4b+3; each 0 to 5119), in that order, without the hotkey pages: for checking a
        sample of the memory against what was written. A block past the last item gives none."""
        if self._kind != "Items":
            raise NotImplementedError("only items are pulled by block")
        numbers = list(blocks)
        array = (i32 * max(len(numbers), 1))(*numbers)
        return self._scale._pull("items.pull_blocks", self._scale._api.kaltoScaleItemsPullBlocks, array, len(numbers))

    def stream(self) -> Iterator[Record]:
        """The records of pull(), one at a time as they arrive (a generator): for a memory too
        large to hold in a list. Leaving the loop early stops the pull."""
        export = getattr(self._scale._api, "kaltoScale%sPull" % self._kind)
        return self._scale._stream(self._kind.lower() + ".stream", export)

    def clear(self) -> None:
        """Empties the scale's memory of this kind."""
        if not self._can_clear:
            raise NotImplementedError("the scale has no clear for %s" % self._kind.lower())
        export = getattr(self._scale._api, "kaltoScale%sClear" % self._kind)
        self._scale._check(export(self._scale._live()), self._kind.lower() + ".clear")


class Nutrition:
    """Nutrition data: push-only (the scale cannot return it)."""

    def __init__(self, scale: Scale):
        self._scale = scale

    def push_table(self, nutrients: Iterable[Mapping[str, Any]]) -> int:
        """The nutrition table: up to twelve {"Name": ..., "iUnit": code}, nutrient 1 first."""
        api = self._scale._api
        return self._scale._check(api.kaltoScaleNutritionTablePush(self._scale._live(), _records_text(nutrients)),
                                  "nutrition.push_table")

    def push(self, records: Iterable[Mapping[str, Any]]) -> int:
        """The items' values: {"LFCode", "GroupTitle", "isPrint", "percent", "value"} each."""
        api = self._scale._api
        return self._scale._check(api.kaltoScaleNutritionPush(self._scale._live(), _records_text(records)),
                                  "nutrition.push")

    def clear(self) -> None:
        """Clears every item's nutrition values."""
        self._scale._check(self._scale._api.kaltoScaleNutritionClear(self._scale._live()), "nutrition.clear")


class Sales:
    """The sales the scale recorded (the store's money: closing drops them on the scale)."""

    def __init__(self, scale: Scale):
        self._scale = scale

    def pull(self, close: bool = False) -> List[Record]:
        """Every sale the scale holds; with close=True the scale then drops them (only after all
        of them arrived)."""
        return self._scale._pull("sales.pull", self._scale._api.kaltoScaleSalesPull, 1 if close else 0)

    def stream(self, close: bool = False) -> Iterator[Record]:
        """The sales one at a time (a generator). With close=True the scale drops them only
        after the loop asked for the record after the last, so every sale was handled first;
        leaving the loop early sends no closing."""
        return self._scale._stream("sales.stream", self._scale._api.kaltoScaleSalesPull, 1 if close else 0)

    def count(self) -> int:
        """How many sale records the scale holds; nothing is pulled or closed."""
        return self._scale.sales_count()
