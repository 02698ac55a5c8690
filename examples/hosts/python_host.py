#!/usr/bin/env python3
"""A minimal Python host over ctypes: connects to a scale, reads the weight, uploads the sales as
JSON texts and disconnects.

    python3 python_host.py LIBRARY ADDRESS[:PORT] [SETTINGS.ini]

LIBRARY is libkaltodrv.so on Linux or kaltodrv.dll (32-bit Python) on Windows.
"""
import ctypes
import json
import sys


def load(path):
    if sys.platform == "win32":
        # stdcall exports and callbacks on 32-bit Windows.
        return ctypes.WinDLL(path), ctypes.WINFUNCTYPE
    return ctypes.CDLL(path), ctypes.CFUNCTYPE


def main(argv):
    if len(argv) < 3:
        print("usage: python_host.py LIBRARY ADDRESS[:PORT] [SETTINGS.ini]", file=sys.stderr)
        return 2
    lib, functype = load(argv[1])
    address = argv[2].encode()
    settings = (argv[3] if len(argv) > 3 else "kalto.ini").encode()

    Callback = functype(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32)
    lib.kaltoConnectEx.argtypes = [ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p]
    lib.kaltoConnectEx.restype = ctypes.c_int32
    lib.kaltoDisConnectEx.argtypes = [ctypes.c_char_p]
    lib.kaltoDisConnectEx.restype = ctypes.c_int32
    lib.kaltoGetPluWeight.argtypes = [ctypes.POINTER(ctypes.c_double)]
    lib.kaltoGetPluWeight.restype = ctypes.c_int32
    lib.kaltoUploadSaleDataEx.argtypes = [ctypes.c_int32, Callback]
    lib.kaltoUploadSaleDataEx.restype = ctypes.c_int32

    if lib.kaltoConnectEx(0, settings, address) != 0:
        print("python_host: no connection to", argv[2], file=sys.stderr)
        return 1
    try:
        weight = ctypes.c_double()
        if lib.kaltoGetPluWeight(ctypes.byref(weight)) == 0:
            print("weight: %g" % weight.value)

        sales = []

        def on_sale(text, number, total):
            # The text is 8-bit in the host's code page (Latin-1 here), valid only during the call.
            sales.append(json.loads(ctypes.string_at(text).decode("latin-1")))
            return 0

        callback = Callback(on_sale)  # kept alive for the length of the call
        count = lib.kaltoUploadSaleDataEx(0, callback)
    finally:
        lib.kaltoDisConnectEx(address)
    if count < 0:
        print("python_host: the sales upload failed", file=sys.stderr)
        return 1
    for sale in sales:
        print("PLU %(LFCode)d %(Name)s: %(TotalPrice)s" % sale)
    print("%d sales" % count)
    return 0 if count == len(sales) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
