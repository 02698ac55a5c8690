"""kaltodrv.Scale, over the handle API, against the simulator."""
import threading

import pytest

import simulators
from kaltodrv import ErrorCode, KaltoError, Scale, error_text, version

ITEMS = [
    {"LFCode": 2001, "Name": "Gruyère AOP", "Code": "2001", "UnitPrice": 28.9, "WeightUnit": 4, "Tare": 0.005},
    {"LFCode": 2002, "Name": "Crème fraîche 30%", "Code": "2002", "UnitPrice": 1.89, "WeightUnit": 4},
    {"LFCode": 2003, "Name": "Käse-Aufschnitt", "UnitPrice": 15.9, "WeightUnit": 4, "Deptment": 2},
    {"LFCode": 3001, "Name": "Jamón serrano", "Code": "3001", "UnitPrice": 34.5, "WeightUnit": 4},
    {"LFCode": 3002, "Name": "Smørrebrød roast beef", "UnitPrice": 22.9, "WeightUnit": 4},
]
# A silent scale answers within a second: two attempts 200 ms apart.
QUICK = {"retries": 1, "interval": 200}


def target(simulator):
    return "udp:%s" % simulator.address


def test_items_with_accented_names_come_back_equal(handle_scales):
    with Scale(target(handle_scales.live)) as scale:
        scale.items.clear()
        assert scale.items.push(ITEMS) == len(ITEMS)
        pulled = scale.items.pull()
    assert [{key: item[key] for key in pushed} for pushed, item in zip(ITEMS, pulled)] == ITEMS
    assert len(pulled) == len(ITEMS)
    # What a pull gives, a push takes back.
    with Scale(target(handle_scales.live)) as scale:
        scale.items.clear()
        assert scale.items.push(pulled) == len(pulled)
        assert scale.items.pull() == pulled


def test_sales_pull_then_close(handle_scales):
    expected = simulators.expected_sales()
    with Scale(target(handle_scales.live)) as scale:
        sales = scale.sales.pull()
        assert [(s["LFCode"], s["Name"], s["TotalPrice"]) for s in sales] == \
            [(e["LFCode"], e["Name"], e["TotalPrice"]) for e in expected]
        assert sales[0]["SaleTime"] == "2026-12-23 09:30"
        assert scale.sales.pull(close=True) == sales
        assert scale.sales.pull() == []


def test_weight(handle_scales):
    with Scale(target(handle_scales.live)) as scale:
        assert scale.weight() == float(simulators.WEIGHT)
        assert scale.reading() == (float(simulators.WEIGHT), True)


def test_silent_scale_raises_with_code_and_text(handle_scales):
    with pytest.raises(KaltoError) as raised:
        Scale(target(handle_scales.silent), QUICK)
    assert raised.value.code == ErrorCode.NO_ANSWER
    # The detail of the failed open: the target and the attempts.
    assert handle_scales.silent.address in raised.value.text and "2 attempts" in raised.value.text, raised.value.text
    assert "NO_ANSWER" in str(raised.value)
    assert error_text(ErrorCode.NO_ANSWER)


def test_records_that_do_not_fit_raise_with_the_librarys_detail(handle_scales):
    cases = [
        ([{"LFCode": 1, "Name": "Żurek"}], "code page"),
        ([{"LFCode": 1, "Name": "x" * 37}], "Name"),
        ([{"LFCode": 1, "Name": "x", "Price": 3}], "Price"),
        ([{"Name": "x"}], "LFCode"),
    ]
    with Scale(target(handle_scales.live)) as scale:
        for records, detail in cases:
            with pytest.raises(KaltoError) as raised:
                scale.items.push(records)
            assert raised.value.code == ErrorCode.BAD_ARGUMENT and detail in raised.value.text, raised.value.text
        with pytest.raises(TypeError):
            scale.items.push([1, 2])


def test_bad_options_and_targets_are_refused(handle_scales):
    with pytest.raises(KaltoError) as raised:
        Scale(target(handle_scales.live), {"retries": 99})
    assert raised.value.code == ErrorCode.BAD_ARGUMENT and "retries=99" in raised.value.text
    with pytest.raises(KaltoError) as raised:
        Scale("ftp:" + handle_scales.live.address)
    assert raised.value.code == ErrorCode.BAD_ARGUMENT and "ftp:" in raised.value.text
    with pytest.raises(ValueError):
        Scale(target(handle_scales.live), {"login": "1;retries=0"})


def test_closed_scale_refuses_calls_and_closes_once(handle_scales):
    scale = Scale(target(handle_scales.live))
    scale.close()
    assert scale.closed
    scale.close()
    with pytest.raises(ValueError):
        scale.weight()


def test_hotkeys_messages_nutrition_progress_and_raw_frames(handle_scales):
    with Scale(target(handle_scales.live)) as scale:
        scale.items.clear()
        assert scale.items.push(ITEMS[:2]) == 2
        progress = []
        scale.on_progress(lambda done, total: progress.append(done))
        keys = [{"Key": 1, "PLU": 2001}, {"Key": 86, "PLU": 2002}]
        assert scale.hotkeys.push(keys) == 2
        assert scale.hotkeys.pull() == keys
        # The push after each of its two pages, the pull after each key.
        assert progress == [1, 2, 1, 2]
        scale.on_progress(None)
        with pytest.raises(NotImplementedError):
            scale.hotkeys.clear()

        scale.messages.clear()
        messages = [{"Number": 2, "MsgText": "Fromage au lait cru.\r\nÀ consommer de préférence avant"}]
        assert scale.messages.push(messages) == 1
        assert scale.messages.pull() == messages

        assert scale.nutrition.push_table([{"Name": "Énergie", "iUnit": 1}, {"Name": "Lipides", "iUnit": 2}]) == 2
        values = [{"LFCode": 2001, "GroupTitle": "Valeurs", "isPrint": [True, True], "percent": [12.5, 40],
                   "value": [400, 31.5]}]
        assert scale.nutrition.push(values) == 1
        scale.nutrition.clear()

        # Block 0 of the item memory: the first item's name in the scale's code page.
        block = scale.raw_request(14, 3, bytes([0, 0, 0x80]))
        assert len(block) == 256 and block.startswith("Gruyère AOP".encode("cp1252"))
        assert scale.raw_request(14, 3, bytes([0, 0, 0x80]), reply_size=16) == block[:16]
        scale.raw_send(14, 4, bytes([4] * 5))  # the item memory's clear, by hand
        assert scale.items.pull() == []


def test_scales_on_two_threads_at_once(handle_scales):
    """Each thread its own Scale; both finish with every item."""
    results = {}

    def pull(name):
        with Scale(target(handle_scales.live)) as scale:
            results[name] = [scale.items.pull() for _ in range(3)]

    threads = [threading.Thread(target=pull, args=(n,)) for n in ("a", "b")]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert sorted(results) == ["a", "b"]
    assert all(len(pulls) == 3 and all(p == pulls[0] for p in pulls) for pulls in results.values())


def test_version():
    assert [part.isdigit() for part in version().split(".")] == [True] * 3
