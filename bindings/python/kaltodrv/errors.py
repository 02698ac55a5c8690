"""Results of the scale handle API below zero, and the exception that carries them."""
from __future__ import annotations

import enum


class ErrorCode(enum.IntEnum):
    OK = 0
    NO_ANSWER = -1      # the scale did not answer within the retries
    REFUSED = -2        # the scale answered with a refusal
    NO_DATA = -3        # the scale answered, but had no data for the request
    BAD_ARGUMENT = -4   # a bad target or option, records that do not fit
    BAD_REPLY = -5      # the scale's reply was not the answer to the request
    CHANNEL = -6        # the port or socket failed or could not be opened
    BUSY = -7
    ABORTED = -8        # Scale.abort(), or the scale was closed meanwhile
    LOGIN = -9          # the scale rejected the login code
    MEMORY_FULL = -10   # the scale's memory for this kind of record is full
    INTERNAL = -11
    NOT_CLOSED = -12    # sales arrived during a pull with closing: not closed


class KaltoError(Exception):
    """A call of the handle API failed. code: the library's result (an ErrorCode where it is one
    of them); text: the library's message, with detail where it has some."""

    def __init__(self, code: int, text: str, call: str = ""):
        self.code = code
        self.text = text
        self.call = call
        super().__init__("%s%s (%s)" % (call + ": " if call else "", text, self.name))

    @property
    def name(self) -> str:
        try:
            return ErrorCode(self.code).name
        except ValueError:
            return str(self.code)
