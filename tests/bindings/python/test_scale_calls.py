"""kaltodrv.Scale beyond push and pull: what help() shows, the info calls, streaming pulls, the
sales count, the timeouts, the records a call wrote and the system's error number."""
import pydoc

import pytest

import simulators
from kaltodrv import ErrorCode, KaltoError, Records, Sales, Scale, options_info

ITEMS = [{"LFCode": 4000 + n, "Name": "Käse %d" % n, "UnitPrice": 10 + n, "WeightUnit": 4} for n in range(9)]
QUICK = {"retries": 1, "interval": 200}


def target(simulator):
    return "udp:%s" % simulator.address


def test_help_shows_every_kind_of_record_with_its_calls():
    text = pydoc.render_doc(Scale, renderer=pydoc.plaintext)
    for kind, detail in [("items", "LFCode"), ("sales", "close=True"), ("hotkeys", '"Key"'),
                         ("messages", "MsgText"), ("nutrition", "push_table")]:
        assert kind in text, kind
        # The property's own docstring, not only its name.
        section = text[text.index("\n |  " + kind + "\n"):]
        assert detail in section.split("\n |  \n")[0] or detail in section[:600], (kind, section[:600])
    for kind in (Records, Sales):
        methods = pydoc.render_doc(kind, renderer=pydoc.plaintext)
        assert "stream(" in methods and "pull(" in methods


@pytest.mark.parametrize("options, expected", [
    ({"retries": 2, "interval": 300, "decimal": 3}, {"retries": 2, "interval": 300, "decimal": 3}),
    ("retries=0;interval=1;codepage=latin1", {"retries": 0, "interval": 1, "codepage": "latin1"}),
    (None, {"retries": 6, "interval": 800}),
])
def test_options_info_gives_the_settings_without_a_scale(options, expected):
    info = options_info(options)
    assert {key: info[key] for key in expected} == expected
    assert "target" not in info and "login" not in info


@pytest.mark.parametrize("options, detail", [({"retries": 11}, "retries=11"), ("interval=0", "interval=0"),
                                             ("colour=red", "colour")])
def test_options_info_refuses_what_open_refuses(options, detail):
    with pytest.raises(KaltoError) as raised:
        options_info(options)
    assert raised.value.code == ErrorCode.BAD_ARGUMENT and detail in raised.value.text, raised.value.text


def test_info_of_an_open_scale(fresh_scales):
    with Scale(target(fresh_scales.live), {"retries": 3, "interval": 250}) as scale:
        info = scale.info()
        assert info["target"] == "udp:%s:5001" % fresh_scales.live.address
        assert (info["baud"], info["retries"], info["interval"]) == (0, 3, 250)
        assert "login" not in info
        scale.set_timeouts(1, 100)
        assert (scale.info()["retries"], scale.info()["interval"]) == (1, 100)
        for retries, interval in [(11, 100), (1, 0), (-1, 100), (1, 600001)]:
            with pytest.raises(KaltoError) as raised:
                scale.set_timeouts(retries, interval)
            assert raised.value.code == ErrorCode.BAD_ARGUMENT
        assert (scale.info()["retries"], scale.info()["interval"]) == (1, 100)


def test_sales_count_and_the_records_a_call_handed_over(fresh_scales):
    expected = simulators.expected_sales()
    with Scale(target(fresh_scales.live)) as scale:
        assert scale.sales.count() == scale.sales_count() == len(expected)
        assert len(scale.sales.pull()) == len(expected)
        assert scale.records_written == len(expected)
        scale.items.clear()
        assert scale.items.push(ITEMS) == len(ITEMS)
        assert scale.records_written == len(ITEMS)
        assert scale.sales_count() == len(expected)  # counting closes nothing
        assert scale.os_error == (0, "")


def test_a_streamed_sales_pull_closes_only_after_every_sale_was_taken(fresh_scales):
    expected = simulators.expected_sales()
    with Scale(target(fresh_scales.live)) as scale, Scale(target(fresh_scales.live)) as watcher:
        seen, held = [], []
        for sale in scale.sales.stream(close=True):
            seen.append(sale)
            # While the host handles a sale, the last one included, the scale holds them all.
            held.append(watcher.sales_count())
        assert [(s["LFCode"], s["TotalPrice"]) for s in seen] == [(e["LFCode"], e["TotalPrice"]) for e in expected]
        assert held == [len(expected)] * len(expected)
        assert scale.sales_count() == 0


def test_leaving_a_sales_stream_early_sends_no_closing(fresh_scales):
    expected = simulators.expected_sales()
    assert len(expected) >= 2
    with Scale(target(fresh_scales.live)) as scale:
        stream = scale.sales.stream(close=True)
        first = next(stream)
        assert first["LFCode"] == expected[0]["LFCode"]
        stream.close()  # the host stops after one sale
        assert scale.sales_count() == len(expected)
        # An exception in the host's loop stops it the same way.
        with pytest.raises(RuntimeError):
            for _ in scale.sales.stream(close=True):
                raise RuntimeError("the host failed")
        assert scale.sales_count() == len(expected)
        assert len(scale.sales.pull()) == len(expected)


def test_items_stream_gives_what_pull_gives(fresh_scales):
    with Scale(target(fresh_scales.live)) as scale:
        scale.items.clear()
        assert list(scale.items.stream()) == []
        scale.items.push(ITEMS)
        streamed = scale.items.stream()
        assert next(streamed)["LFCode"] == ITEMS[0]["LFCode"]
        assert [item["LFCode"] for item in streamed] == [item["LFCode"] for item in ITEMS[1:]]
        assert list(scale.items.stream()) == scale.items.pull()


def test_a_stream_whose_scale_stops_answering_raises_at_its_end(fresh_scales):
    with Scale(target(fresh_scales.live), QUICK) as scale:
        scale.items.clear()
        scale.items.push(ITEMS)
        fresh_scales.live.stop()
        with pytest.raises(KaltoError) as raised:
            list(scale.items.stream())
        assert raised.value.code == ErrorCode.NO_ANSWER
        with pytest.raises(KaltoError):
            scale.close()


def test_reading_text_shows_the_display(fresh_scales):
    with Scale(target(fresh_scales.live)) as scale:
        weight, stable, text = scale.reading_text()
        assert (weight, stable, text) == (float(simulators.WEIGHT), True, simulators.WEIGHT)


def test_items_of_chosen_blocks_in_the_order_asked(fresh_scales):
    with Scale(target(fresh_scales.live)) as scale:
        scale.items.clear()
        scale.items.push(ITEMS)  # nine items: blocks 0 and 1 full, block 2 holds one
        numbers = [item["LFCode"] for item in ITEMS]
        assert [i["LFCode"] for i in scale.items.pull_blocks([2, 0])] == numbers[8:] + numbers[:4]
        assert scale.items.pull_blocks([3, 100]) == []
        assert scale.items.pull_blocks([]) == []
        with pytest.raises(KaltoError) as raised:
            scale.items.pull_blocks([5120])
        assert raised.value.code == ErrorCode.BAD_ARGUMENT
        with pytest.raises(NotImplementedError):
            scale.messages.pull_blocks([0])
