#!/usr/bin/env python3
"""Prints one table from the JSON results of the benchmark programs: each figure beside its
yardstick from the same run, their ratio, and the goal where there is one."""
import json
import os
import sys

# figure, benchmark, field; yardstick, benchmark, field; how the ratio is read; goal
ROWS = [
    ("frame build + sum (ns)", "BM_FrameBuildSum", "real_time",
     "memcpy 261 bytes (ns)", "BM_Memcpy/261", "real_time", None),
    ("packet encode + decode (ns)", "BM_PacketRoundTrip", "real_time",
     "memcpy 302 bytes (ns)", "BM_Memcpy/302", "real_time", None),
    ("UDP exchanges/s with the simulator", "BM_ScaleExchangeAmidPingPong/iterations:20/real_time", "exchanges_per_second",
     "plain UDP ping-pong/s around them, 261 bytes", "BM_ScaleExchangeAmidPingPong/iterations:20/real_time",
     "ping_pong_per_second", ("ratio", ">=", 0.90)),
    ("heap allocations per exchange, trace off", "BM_ScaleExchange/trace:0/min_time:2.000/real_time", "allocs_per_exchange",
     "the same with the trace on", "BM_ScaleExchange/trace:1/iterations:2000/real_time", "allocs_per_exchange",
     ("value", "==", 0)),
    ("silent wait: CPU % of wall time", "BM_SilentWait/iterations:5/real_time", "cpu_percent",
     "plain poll() wait: CPU %", "BM_PlainPollWait/iterations:5/real_time", "cpu_percent",
     ("value", "<", 1.0)),
]

# Per-record codecs (ns per record; the counters are in seconds per record).
ROWS += [
    ("PLU record packed (ns per record)", "BM_PackPluRecord", ("ns_per_record", 1e9),
     "memcpy 64 bytes (ns)", "BM_MemcpyRecord", "real_time", None),
    ("PLU wire record to JSON (ns per record)", "BM_PluRecordToJson", ("ns_per_record", 1e9),
     "memcpy 64 bytes (ns)", "BM_MemcpyRecord", "real_time", None),
]

# Full uploads: records per second, the upload's exchanges per second against a ping-pong of as
# many round trips measured around that upload (half just before, half just after it, in the
# same benchmark), and the driver's peak heap against the same upload of a quarter of the
# records (flat memory: the two peaks alike).
# The exchange-rate goal of each upload: the full PLU memory also pays four JSON texts a block.
for label, kind, total, unit, goal in (("PLU", "Plu", 5120, "blocks", 0.85), ("sale", "Sale", 20000, "records", 0.70),
                                       ("message", "Message", 1792, "messages", 0.70)):
    full = f"BM_Upload{kind}/{total}/iterations:1/real_time"
    quarter = f"BM_Upload{kind}/{total // 4}/iterations:1/real_time"
    ROWS.append((f"{label} upload of {total} {unit}: records/s", full, "records_per_second",
                 f"{label} upload of {total // 4} {unit}: records/s", quarter, "records_per_second", None))
    ROWS.append((f"{label} upload of {total} {unit}: exchanges/s", full, "exchanges_per_second",
                 "plain UDP ping-pong/s around it", full, "ping_pong_per_second", ("ratio", ">=", goal)))
    ROWS.append((f"{label} upload of {total} {unit}: peak heap (KiB)", full, "peak_heap_kib",
                 f"{label} upload of {total // 4} {unit}: peak heap (KiB)", quarter, "peak_heap_kib",
                 ("ratio", "<=", 1.05)))

# An abort ends a call that waits for a reply (one attempt of ten minutes): from the abort to the
# call's return, median beside the slowest of 50.
for label, name in (("handle call on UDP", "BM_AbortHandleCallUdp/iterations:50"),
                    ("link request on a serial line", "BM_AbortLinkRequestSerial/iterations:50")):
    ROWS.append((f"abort latency, {label}: median (ms)", name, "median_ms",
                 "the slowest of 50 (ms)", name, "max_ms", ("value", "<", 10.0)))

def load(paths):
    found = {}
    for path in paths:
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            continue
        with open(path) as f:
            for b in json.load(f).get("benchmarks", []):
                found[b["name"]] = b
    return found


def field_of(result, field):
    """A result's field, scaled when the row gives (field, factor)."""
    name, factor = field if isinstance(field, tuple) else (field, 1)
    value = result.get(name)
    return None if value is None else value * factor


def number(x):
    if x is None:
        return "n/a"
    if abs(x) >= 1000:
        return f"{x:,.0f}"
    return f"{x:.3g}"


def main():
    results = load(sys.argv[1:])
    print("| figure | value | yardstick | value | ratio | goal | met |")
    print("|---|---|---|---|---|---|---|")
    missed = 0
    for figure, name, field, yard, yname, yfield, goal in ROWS:
        value = field_of(results.get(name, {}), field)
        yvalue = field_of(results.get(yname, {}), yfield)
        if value is None:
            continue  # not measured in this build
        ratio = value / yvalue if value is not None and yvalue else None
        goal_text, met = "", ""
        if goal:
            what, op, bound = goal
            subject = ratio if what == "ratio" else value
            goal_text = f"{what} {op} {bound:g}"
            if subject is not None:
                ok = {">=": subject >= bound, "<=": subject <= bound, "<": subject < bound, "==": subject == bound}[op]
                met = "yes" if ok else "NO"
                missed += 0 if ok else 1
        print(f"| {figure} | {number(value)} | {yard} | {number(yvalue)} | {number(ratio)} | {goal_text} | {met} |")
    print(f"\ncores: {os.cpu_count()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
