"""The legacy exports through kaltodrv.legacy against the simulator."""
import ctypes
import os
import shutil
import subprocess
import sys

import pytest

import simulators
from c_api import def_exports, header_exports, header_sizes
from conftest import setting
from kaltodrv import legacy, records
from kaltodrv.records import plu_cluster, plu_record

NO_SETTINGS = b"/nonexistent/kalto.ini"

ITEMS = [
    dict(name="Gruyère AOP", code="2001", LFCode=2001, UnitPrice=2890, WeightUnit=4, Deptment=2),
    dict(name="Crème fraîche 30%", code="2002", LFCode=2002, UnitPrice=189, WeightUnit=4, Deptment=2),
    dict(name="Käse-Aufschnitt", code="2003", LFCode=2003, UnitPrice=1590, WeightUnit=4, Deptment=2),
    # Exactly 36 bytes: the whole name field, no terminator.
    dict(name="Jamón serrano Gran Reserva 24 meses", code=None, LFCode=3001, UnitPrice=3450, WeightUnit=4),
]


@pytest.fixture(scope="module")
def drv():
    return legacy.Legacy()


@pytest.fixture
def connected(drv, legacy_scales):
    host = legacy_scales.live.address.encode()
    assert drv.kaltoConnectEx(0, NO_SETTINGS, host) == 0
    yield drv
    drv.kaltoDisConnectEx(host)


def thirty_two_bit(structure):
    """The structure's fields again, with 4-byte pointers: its layout on 32-bit Windows."""
    def narrow(kind):
        if isinstance(kind, type) and issubclass(kind, ctypes.Array):
            return narrow(kind._type_) * kind._length_
        if isinstance(kind, type) and issubclass(kind, ctypes.Structure):
            return thirty_two_bit(kind)
        if kind in (ctypes.c_char_p, ctypes.c_void_p) or (isinstance(kind, type) and issubclass(kind, ctypes._Pointer)):
            return ctypes.c_uint32
        return kind
    return type(structure.__name__ + "32", (ctypes.Structure,),
                {"_pack_": 1, "_fields_": [(name, narrow(kind)) for name, kind in structure._fields_]})


RECORDS = [records.PluRecord, records.SaleRecord, records.NutritionTableEntry, records.NutritionTableCluster,
           records.PluNutritionRecord, records.PluNutritionCluster]


def test_record_sizes_are_the_headers_natively_and_on_32_bit_windows():
    native = header_sizes(setting("KALTO_HEADER_SIZES"))
    win32 = header_sizes(setting("KALTO_HEADER_SIZES_WIN32"))
    assert win32["pointer"] == 4 and native["pointer"] == ctypes.sizeof(ctypes.c_void_p)
    assert {r.__name__: ctypes.sizeof(r) for r in RECORDS} == {r.__name__: native[r.__name__] for r in RECORDS}
    assert {r.__name__: ctypes.sizeof(thirty_two_bit(r)) for r in RECORDS} == \
        {r.__name__: win32[r.__name__] for r in RECORDS}
    # The documented sizes of the 32-bit DLL.
    assert [win32[r.__name__] for r in RECORDS] == [71, 101, 5, 60, 212, 848]


def test_items_with_accented_names_come_back_equal(connected):
    assert connected.kaltoClearPLUData() == 0
    cluster = plu_cluster(plu_record(**item) for item in ITEMS)
    assert connected.kaltoTransferPLUCluster(cluster) == 0
    raw = []
    callback = legacy.KaltoCallback(lambda data, number, total: raw.append(ctypes.string_at(data)) or 0)
    assert connected.kaltoUploadPluData(callback) == 4
    # The scale holds the names in ISO 8859-1, one byte a letter.
    assert [('"Name": "%s"' % i["name"]).encode("latin-1") in text for i, text in zip(ITEMS, raw)] == [True] * 4
    result, pulled = connected.upload_json(connected.kaltoUploadPluData)
    assert result == 4
    assert [(p["LFCode"], p["Name"], p["Code"], p["UnitPrice"]) for p in pulled] == \
        [(i["LFCode"], i["name"], i["code"] or "", i["UnitPrice"] / 100) for i in ITEMS]


def test_json_push_in_the_code_page(connected):
    assert connected.kaltoClearPLUData() == 0
    text = '[{"LFCode": 7, "Name": "Pâté en croûte", "UnitPrice": 1250, "WeightUnit": 4}]'
    assert connected.kaltoTransferPLUByJson(records.encode_text(text)) == 0
    result, pulled = connected.upload_json(connected.kaltoUploadPluData)
    assert result == 4  # one cluster read: the item and three empty slots
    assert pulled[0]["Name"] == "Pâté en croûte" and pulled[0]["UnitPrice"] == 12.5


def test_sales_as_records_and_as_json(connected):
    expected = simulators.expected_sales()
    result, sales = connected.upload_sales(0)
    assert result == len(expected) == len(sales)
    assert [(s.LFCode, s.name, s.Clerk) for s in sales] == [(e["LFCode"], e["Name"], e["Clerk"]) for e in expected]
    assert [round(s.TotalPrice, 2) for s in sales] == [e["TotalPrice"] for e in expected]
    result, texts = connected.upload_json(connected.kaltoUploadSaleDataEx, 0)
    assert result == len(expected)
    assert [(t["Name"], t["Weight"]) for t in texts] == [(e["Name"], e["Weight"]) for e in expected]


def test_weight(connected):
    assert connected.weight() == (0, float(simulators.WEIGHT))


def test_silent_scale_gives_the_failure_result(drv, legacy_scales):
    assert drv.kaltoConnectEx(0, NO_SETTINGS, legacy_scales.silent.address.encode()) == -1
    # No connection is left: data calls answer -1 at once.
    assert drv.weight()[0] == -1
    assert drv.kaltoClearPLUData() == -1


def test_wrong_lengths_and_texts_are_refused_before_the_call(drv):
    with pytest.raises(ValueError):
        plu_cluster([plu_record(name="A")] * 3)
    with pytest.raises(ctypes.ArgumentError):
        drv.kaltoTransferPLUCluster((records.PluRecord * 3)())
    with pytest.raises(ctypes.ArgumentError):
        drv.kaltoTransferHotkey((ctypes.c_int32 * 83)(), 0)
    with pytest.raises(ValueError):
        plu_record(name="x" * 37)
    with pytest.raises(ValueError):
        plu_record(name="Brie", code="12345678901")
    with pytest.raises(UnicodeEncodeError):
        plu_record(name="Œufs frais")  # no such letter in ISO 8859-1
    with pytest.raises(ValueError):
        drv.kaltoTransferPLU(bytes(64), 128)
    with pytest.raises(ValueError):
        drv.kaltoUploadData(14, 3, 0, ctypes.create_string_buffer(16), 256)
    with pytest.raises(ValueError):
        drv.kaltoTransferData(b"\x0b\x00", 2, b"", 0)
    with pytest.raises(ValueError):
        drv.kaltoPLUToStrEx(plu_record(name="A"), ctypes.create_string_buffer(8), 100)


def test_line_of_a_record(drv):
    line = drv.plu_to_str(plu_record(**ITEMS[0])).split("\t")
    assert line[1:4] == ["Gruyère AOP", "2001", "2001"]


def load_in_child(env, site):
    code = "import kaltodrv, sys; kaltodrv.load(); print(kaltodrv.__file__)"
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60,
                          env=dict(env, PYTHONPATH=site), cwd="/")


def test_installed_package_finds_the_library_beside_it_on_the_path_or_by_name(tmp_path):
    library = setting("KALTODRV_LIBRARY")
    # pip builds in the folder it is given: a copy, so the checkout stays clean.
    source = str(tmp_path / "source")
    shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "..", "..", "bindings", "python"), source,
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    site = str(tmp_path / "site")
    r = subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index", "--no-deps",
                        "--no-build-isolation", "--target", site, source], capture_output=True, text=True, timeout=240)
    assert r.returncode == 0, r.stdout + r.stderr
    env = {k: v for k, v in os.environ.items() if k not in ("KALTODRV_LIBRARY", "LD_LIBRARY_PATH")}

    r = load_in_child(env, site)
    assert r.returncode != 0 and "KALTODRV_LIBRARY" in r.stderr
    r = load_in_child(dict(env, KALTODRV_LIBRARY=library), site)
    assert r.returncode == 0 and r.stdout.startswith(site), r.stderr
    r = load_in_child(dict(env, LD_LIBRARY_PATH=os.path.dirname(library)), site)
    assert r.returncode == 0, r.stderr
    # Beside the package under its run-time name, as an installed library has it.
    shutil.copy(library, os.path.join(site, "kaltodrv", "libkaltodrv.so.1"))
    r = load_in_child(env, site)
    assert r.returncode == 0, r.stderr


def test_every_export_of_the_library_is_declared_with_the_headers_arguments():
    try:
        from kaltodrv import scale
    except ImportError:  # the legacy package alone
        scale = None
    header = header_exports(setting("KALTO_HEADER"))
    exported = def_exports(setting("KALTO_DEF"))
    declared = {name: len(types) for name, types in legacy.EXPORTS.items()}
    declared.update({name: len(types) for name, (_, types) in getattr(scale, "EXPORTS", {}).items()})
    assert len(exported) >= 34 and exported <= set(declared)
    assert {name: declared[name] for name in exported} == {name: header[name] for name in exported}
