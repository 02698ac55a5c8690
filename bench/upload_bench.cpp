// Full uploads from the simulated scale (in a process of its own) over loopback UDP: records
// per second, and the driver's peak heap during the upload. Each upload runs at full size and
// at a quarter of it; memory that is flat in the number of records shows the same peak for both.
// Each upload's yardstick is a plain ping-pong of as many round trips, half of them just before
// the upload and half just after it, so that both share the load of the same moment.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "codec/settings.hpp"
#include "records/plu_record.hpp"
#include "records/message_upload.hpp"
#include "records/plu_upload.hpp"
#include "records/sale_upload.hpp"
#include "support/child_peer.hpp"
#include "support/heap_counter.hpp"
#include "support/ping_pong.hpp"
#include "support/scale_link.hpp"

namespace {

using namespace kalto;
using namespace kalto::bench;

// A scale whose PLU memory holds `blocks` full blocks (four PLUs each), every PLU its own.
const ChildPeer& PluScale(int32_t blocks) {
    static std::map<int32_t, ChildPeer> peers;
    auto found = peers.find(blocks);
    if (found != peers.end()) return found->second;
    auto peer = ChildPeer::Scale([blocks](sim::ScaleSim& s) {
        const Settings settings;
        for (int32_t i = 0; i < blocks * 4; ++i) {
            char name[36] = {};  // a host's name buffer holds 36 bytes
            std::snprintf(name, sizeof name, "ITEM %d", i + 1);
            const std::string code = std::to_string(1000000 + i);
            PluRecord r{};
            r.Name = name;
            r.Code = code.c_str();
            r.LFCode = i + 1;
            r.UnitPrice = 100 + i % 9000;
            r.WeightUnit = 4;
            r.Tare = 0.005 * (i % 100);
            sim::PluStore::WireRecord wire{};
            PackPluRecord(r, settings, wire);
            s.memory.plus.Append(wire);
        }
    });
    return peers.emplace(blocks, std::move(peer)).first->second;
}

// What every upload benchmark reports: records per second, the peak heap above what was live
// when the upload began, and whether it delivered what the scale holds.
struct UploadFigures {
    int64_t records = 0;
    int64_t expected = 0;
    int64_t exchanges = 0;
    int64_t peakBytes = 0;
    double seconds = 0;
    double pingPongsPerSecond = 0;
    void Report(benchmark::State& state) const {
        state.counters["records"] = static_cast<double>(records);
        state.counters["records_per_second"] = seconds > 0 ? static_cast<double>(records) / seconds : 0;
        state.counters["exchanges_per_second"] = seconds > 0 ? static_cast<double>(exchanges) / seconds : 0;
        state.counters["ping_pong_per_second"] = pingPongsPerSecond;
        state.counters["peak_heap_kib"] = static_cast<double>(peakBytes) / 1024.0;
        if (records != expected) {
            state.SkipWithError(("delivered " + std::to_string(records) + " of " + std::to_string(expected)).c_str());
        }
    }
};

// Runs one upload, timing it and taking its peak heap.
// `exchanges`: how many request-and-reply exchanges the whole upload makes.
template <typename Upload>
void MeasureUpload(benchmark::State& state, int64_t expected, int64_t exchanges, Upload&& upload) {
    static const ChildPeer echo = ChildPeer::Echo();
    PingPong pingPong(echo);
    UploadFigures f;
    f.expected = expected;
    f.exchanges = exchanges;
    for (auto _ : state) {
        const double before = pingPong.RoundTripsPerSecond(exchanges / 2);
        const int64_t liveBefore = LiveHeapBytes();
        ResetPeak();
        const auto start = std::chrono::steady_clock::now();
        f.records = upload();
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        f.peakBytes = PeakHeapBytes() - liveBefore;
        const double after = pingPong.RoundTripsPerSecond(exchanges - exchanges / 2);
        // The rate of all the round trips: their count over the time the two halves took.
        f.pingPongsPerSecond = static_cast<double>(exchanges) / (static_cast<double>(exchanges / 2) / before +
                                                                 static_cast<double>(exchanges - exchanges / 2) / after);
    }
    if (pingPong.Lost() > 0) state.SkipWithError("the ping-pong lost datagrams");
    f.Report(state);
}

// The PLU upload: hotkey pages, then every block until the end mark (or all 5120). Arg: blocks.
void BM_UploadPlu(benchmark::State& state) {
    const auto blocks = static_cast<int32_t>(state.range(0));
    auto link = LinkTo(PluScale(blocks));
    const Settings settings;
    // Three hotkey pages, the blocks, and the block with the end mark unless memory is full.
    const int64_t exchanges = 3 + blocks + (blocks < 5120 ? 1 : 0);
    MeasureUpload(state, int64_t{blocks} * 4, exchanges, [&] {
        int64_t delivered = 0;
        const int32_t r = UploadPluData(*link, settings, [&](std::string_view json, int32_t) {
            benchmark::DoNotOptimize(json.data());
            ++delivered;
        });
        return r < 0 ? -1 : delivered;
    });
}
BENCHMARK(BM_UploadPlu)->Arg(5120)->Arg(1280)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A scale holding `count` sales, every one its own.
const ChildPeer& SaleScale(int32_t count) {
    static std::map<int32_t, ChildPeer> peers;
    auto found = peers.find(count);
    if (found != peers.end()) return found->second;
    auto peer = ChildPeer::Scale([count](sim::ScaleSim& s) {
        for (int32_t i = 0; i < count; ++i) {
            sim::SimSale sale;
            sale.userId = i % 1000;
            sale.pluCode = i + 1;
            sale.unitPriceSteps = 100 + i % 5000;
            sale.totalPriceSteps = 200 + i;
            sale.weightSteps = i % 65536;
            sale.name = "SALE " + std::to_string(i + 1);
            s.memory.sales.Add(sale);
        }
    });
    return peers.emplace(count, std::move(peer)).first->second;
}

// The sales upload as JSON texts: the count, then one block of two records per exchange.
void BM_UploadSale(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    auto link = LinkTo(SaleScale(count));
    const Settings settings;
    const int64_t exchanges = 1 + (count + 1) / 2;
    MeasureUpload(state, count, exchanges, [&] {
        int64_t delivered = 0;
        const int32_t r = UploadSaleJson(*link, settings, false, [&](std::string_view json, int32_t, int32_t) {
            benchmark::DoNotOptimize(json.data());
            ++delivered;
        });
        return r < 0 ? -1 : delivered;
    });
}
BENCHMARK(BM_UploadSale)->Arg(20000)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A scale holding `count` messages at indexes 0 to count - 1, each a short text of its own.
const ChildPeer& MessageScale(int32_t count) {
    static std::map<int32_t, ChildPeer> peers;
    auto found = peers.find(count);
    if (found != peers.end()) return found->second;
    auto peer = ChildPeer::Scale([count](sim::ScaleSim& s) {
        for (int32_t i = 0; i < count; ++i)
            s.memory.messages.PutShort(i, "MESSAGE " + std::to_string(i + 1) + " FRESH TODAY");
    });
    return peers.emplace(count, std::move(peer)).first->second;
}

// The message upload: the status block, the presence blocks, then one record per message.
void BM_UploadMessage(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    auto link = LinkTo(MessageScale(count));
    // Status block, the step before the presence blocks, one presence block, the messages.
    const int64_t exchanges = 3 + count;
    MeasureUpload(state, count, exchanges, [&] {
        MessagePresenceTable presence;
        int64_t delivered = 0;
        const int32_t r = UploadMessages(*link, presence, [&](const UploadedMessage& m) {
            benchmark::DoNotOptimize(m.json);
            ++delivered;
        });
        return r < 0 ? -1 : delivered;
    });
}
BENCHMARK(BM_UploadMessage)->Arg(1792)->Arg(448)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
