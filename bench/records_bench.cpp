// In-process cost of the PLU record codecs, per record: a host record packed into its 64-byte
// wire record, and one wire record read back into its JSON text, against copying a record's
// 64 bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "codec/json_writer.hpp"
#include "codec/plu_wire_layout.hpp"
#include "codec/settings.hpp"
#include "records/plu_record.hpp"
#include "records/plu_unpack.hpp"
#include "tests/support/plu_samples.hpp"

namespace {

using namespace kalto;

constexpr std::size_t WireRecordSize = pluwire::RecordSize;

// Four host records into one cluster payload; counted per record.
void BM_PackPluRecord(benchmark::State& state) {
    const Settings settings;
    std::array<PluRecord, PluClusterSize> cluster{};
    cluster.fill(test::FullRecord());
    std::array<uint8_t, PluClusterSize * WireRecordSize> payload{};
    for (auto _ : state) {
        PackPluCluster(cluster.data(), settings, payload);
        benchmark::DoNotOptimize(payload);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * PluClusterSize));
    state.counters["ns_per_record"] = benchmark::Counter(static_cast<double>(state.iterations() * PluClusterSize),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PackPluRecord);

// One wire record unpacked and written as the JSON text a host receives, with the unpacker, the
// record and the writer reused as the upload reuses them.
void BM_PluRecordToJson(benchmark::State& state) {
    const Settings settings;
    std::array<uint8_t, WireRecordSize> wire{};
    PackPluRecord(test::FullRecord(), settings, wire);
    const PluUnpacker unpacker(settings);
    UploadedPlu plu;
    JsonWriter json;
    for (auto _ : state) {
        if (!unpacker.Unpack(wire, plu)) state.SkipWithError("the sample record did not unpack");
        WritePluJson(plu, json);
        benchmark::DoNotOptimize(json.Finish().data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["ns_per_record"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PluRecordToJson);

// The yardstick: a plain copy of one wire record's bytes.
void BM_MemcpyRecord(benchmark::State& state) {
    std::array<uint8_t, WireRecordSize> source{};
    source.fill(0x5A);
    std::array<uint8_t, WireRecordSize> target{};
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), target.size());
        benchmark::DoNotOptimize(target);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MemcpyRecord);

}  // namespace

BENCHMARK_MAIN();
