// The PLU family's costs: packing a cluster and unpacking a wire record to its JSON text, each
// beside a memcpy of the same bytes; and the upload of a full PLU memory (5120 blocks) from the
// simulated scale in a process of its own, in blocks per second beside a plain ping-pong of
// frame-sized datagrams in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>

#include "codec/json_writer.hpp"
#include "codec/plu_wire_layout.hpp"
#include "records/plu_record.hpp"
#include "records/plu_unpack.hpp"
#include "records/plu_upload.hpp"
#include "support/child_peer.hpp"
#include "support/ping_pong.hpp"
#include "support/scale_link.hpp"
#include "tests/support/plu_samples.hpp"

namespace {

using namespace kalto;
using namespace kalto::bench;

constexpr std::size_t FullMemoryRecords = static_cast<std::size_t>(pluwire::MaxBlocks) * pluwire::RecordsPerBlock;

struct SampleCluster {
    std::array<std::array<char, 36>, 4> names{};
    PluRecord records[4]{};
    SampleCluster(int32_t firstNumber = 1) {
        for (std::size_t i = 0; i < 4; ++i) {
            std::snprintf(names[i].data(), names[i].size(), "ITEM %06d", firstNumber + static_cast<int32_t>(i));
            PluRecord& r = records[i];
            r = test::FullRecord();
            r.Name = names[i].data();
            r.LFCode = firstNumber + static_cast<int32_t>(i);
        }
    }
};

void BM_PackPluCluster(benchmark::State& state) {
    const SampleCluster sample;
    const Settings settings;
    std::array<uint8_t, 256> payload{};
    for (auto _ : state) {
        PackPluCluster(sample.records, settings, payload);
        benchmark::DoNotOptimize(payload.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4);  // records
}
BENCHMARK(BM_PackPluCluster);

// The yardstick: the 284 host bytes of a cluster copied into the payload's 256.
void BM_CopyClusterBytes(benchmark::State& state) {
    const SampleCluster sample;
    std::array<uint8_t, 256> payload{};
    for (auto _ : state) {
        std::memcpy(payload.data(), sample.records, payload.size());
        benchmark::DoNotOptimize(payload.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4);
}
BENCHMARK(BM_CopyClusterBytes);

std::array<uint8_t, 256> PackedSample() {
    const SampleCluster sample;
    std::array<uint8_t, 256> payload{};
    PackPluCluster(sample.records, Settings{}, payload);
    return payload;
}

void BM_UnpackPluToJson(benchmark::State& state) {
    const auto payload = PackedSample();
    const auto wire = std::span<const uint8_t>(payload).first(64);
    const Settings settings;
    JsonWriter json;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto plu = UnpackPluWireRecord(wire, settings);
        WritePluJson(*plu, json);
        const std::string_view text = json.Finish();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UnpackPluToJson);

// The yardstick: the 64 bytes of one wire record copied.
void BM_CopyWireRecord(benchmark::State& state) {
    const auto payload = PackedSample();
    std::array<uint8_t, 64> copy{};
    for (auto _ : state) {
        std::memcpy(copy.data(), payload.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CopyWireRecord);

const ChildPeer& FullScale() {
    static ChildPeer peer = ChildPeer::Scale([](sim::ScaleSim& s) {
        for (std::size_t first = 1; first <= FullMemoryRecords; first += 4) {
            const SampleCluster cluster(static_cast<int32_t>(first));
            std::array<uint8_t, 256> payload{};
            PackPluCluster(cluster.records, Settings{}, payload);
            s.memory.plus.Write(payload);
        }
    });
    return peer;
}

const ChildPeer& Echo() {
    static ChildPeer peer = ChildPeer::Echo();
    return peer;
}

// One upload of the whole memory per iteration: 3 hotkey pages and 5120 PLU blocks.
void BM_UploadFullPluMemory(benchmark::State& state) {
    auto link = LinkTo(FullScale());
    const Settings settings;
    int64_t delivered = 0;
    int64_t failed = 0;
    for (auto _ : state) {
        const int32_t result = UploadPluData(link.get()[0], settings, [&](std::string_view, int32_t) { ++delivered; });
        if (result != static_cast<int32_t>(FullMemoryRecords)) ++failed;
    }
    const auto blocks = static_cast<double>(state.iterations()) * 5120;
    state.counters["blocks_per_s"] = benchmark::Counter(blocks, benchmark::Counter::kIsRate);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["plus_delivered"] = static_cast<double>(delivered);
}
BENCHMARK(BM_UploadFullPluMemory)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The yardstick: 261-byte datagrams out and back through a bare socket to an echo process.
void BM_PingPong261(benchmark::State& state) {
    PingPong pingPong(Echo());
    for (auto _ : state) pingPong.RoundTrip();
    state.counters["exchanges_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
    state.counters["lost"] = static_cast<double>(pingPong.Lost());
}
BENCHMARK(BM_PingPong261)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
