// The cost of a capture: a full item memory (20480 items, 5120 clusters) pushed to the simulated
// scale in a process of its own, once without and once with a capture, in every iteration, so
// both run under the same load; and the capture's size beside the bytes that crossed the wire.
// background:1 is the capture of kalto, kalto-sim and C++ callers (a thread of its own writes the
// file); background:0 the library's [Debug] Capture (the file written at the end of each
// exchange on the caller's thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/capture_file.hpp"
#include "codec/plu_wire_layout.hpp"
#include "records/plu_download.hpp"
#include "support/child_peer.hpp"
#include "support/scale_link.hpp"

namespace {

using namespace kalto;
using namespace kalto::bench;

constexpr int32_t ItemsPerCluster = static_cast<int32_t>(pluwire::RecordsPerBlock);
constexpr int32_t FullMemoryItems = pluwire::MaxBlocks * ItemsPerCluster;
constexpr std::size_t AckBytes = 1;

const ChildPeer& Scale() {
    static ChildPeer peer = ChildPeer::Scale();
    return peer;
}

struct Cluster {
    std::array<std::array<char, 36>, ItemsPerCluster> names{};
    PluRecord records[ItemsPerCluster]{};
    void Fill(int32_t first) {
        for (int32_t i = 0; i < ItemsPerCluster; ++i) {
            auto& r = records[i];
            std::snprintf(names[static_cast<std::size_t>(i)].data(), 36, "ITEM %06d", first + i);
            r.Name = names[static_cast<std::size_t>(i)].data();
            r.LFCode = first + i;
            r.UnitPrice = 1299;
            r.WeightUnit = 4;
            r.Code = "2000012345";
        }
    }
};

// Seconds for one full push; failed counts clusters not acknowledged.
double PushAll(TCorvoComm& link, int64_t& failed) {
    Cluster cluster;
    const Settings settings;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t first = 1; first <= FullMemoryItems; first += ItemsPerCluster) {
        cluster.Fill(first);
        if (TransferPluCluster(link, settings, cluster.records) != 0) ++failed;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PushFullItemMemory(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "kalto_capture_bench.pcapng").string();
    auto plain = LinkTo(Scale());
    auto captured = LinkTo(Scale());
    double plainSeconds = 0;
    double captureSeconds = 0;
    int64_t failed = 0;
    uintmax_t captureBytes = 0;
    // The load of a shared machine comes and goes: each iteration's own ratio, and their median.
    std::vector<double> ratios;
    for (auto _ : state) {
        const double without = PushAll(*plain, failed);
        double with = 0;
        {
            auto capture = std::make_shared<CaptureFile>(path, "bench", CaptureOptions{.background = state.range(0) != 0});
            captured->SetWireObserver(capture);
            with = PushAll(*captured, failed);
            captured->SetWireObserver(nullptr);
        }
        plainSeconds += without;
        captureSeconds += with;
        ratios.push_back(with / without);
        captureBytes = std::filesystem::file_size(path);
        state.SetIterationTime(with);
    }
    std::sort(ratios.begin(), ratios.end());
    const auto n = static_cast<double>(state.iterations());
    const double wireBytes = static_cast<double>(FullMemoryItems / ItemsPerCluster) * (FrameSize + AckBytes);
    state.counters["items_per_s_plain"] = FullMemoryItems * n / plainSeconds;
    state.counters["items_per_s_capture"] = FullMemoryItems * n / captureSeconds;
    state.counters["capture_over_plain"] = captureSeconds / plainSeconds;
    state.counters["median_ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["capture_bytes"] = static_cast<double>(captureBytes);
    state.counters["wire_bytes"] = wireBytes;
    state.counters["capture_over_wire"] = static_cast<double>(captureBytes) / wireBytes;
    state.counters["failed"] = static_cast<double>(failed);
    std::filesystem::remove(path);
}
BENCHMARK(BM_PushFullItemMemory)->ArgName("background")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

}  // namespace

BENCHMARK_MAIN();
