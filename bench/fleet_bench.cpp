// The morning price push: 20480 items to 16 scales at once against the same push to one.
// Each simulated scale runs in a process of its own, so the figure is the tool's and the
// link's, not the simulator's. Goal: the 16-scale push takes at most 1.5 times the 1-scale one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/child_peer.hpp"
#include "support/push_ratio.hpp"
#include "tools/kalto/app.hpp"

namespace {

constexpr int ItemCount = 20480;

std::string ItemsFile() {
    static const std::string path = [] {
        const std::string p = "/tmp/kalto_fleet_bench_items.csv";
        std::ofstream out(p);
        out << "LFCode,Name,Code,UnitPrice,WeightUnit,Deptment\n";
        for (int i = 1; i <= ItemCount; ++i)
            out << i << ",Item " << i << "," << i << "," << (99 + i % 5000) << ",4," << (1 + i % 20) << "\n";
        return p;
    }();
    return path;
}

struct Fleet {
    std::vector<kalto::bench::ChildPeer> scales;
    std::string file;
    explicit Fleet(int count) {
        file = "/tmp/kalto_fleet_bench_" + std::to_string(count) + ".txt";
        std::ofstream out(file);
        for (int i = 0; i < count; ++i) {
            scales.push_back(kalto::bench::ChildPeer::Scale());
            out << scales.back().Target() << "\n";
        }
    }
};

// One fleet push; its wall time in seconds, or a negative number when a scale failed.
double Push(const Fleet& fleet) {
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const int code = kalto::cli::RunKalto({"-q", "fleet", "push", "--scales", fleet.file, "plu", ItemsFile()}, out, err);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != 0) std::fprintf(stderr, "fleet push failed (%d): %s%s\n", code, out.str().c_str(), err.str().c_str());
    return code == 0 ? seconds : -1.0;
}

void BM_FleetPush(benchmark::State& state) {
    const Fleet fleet(static_cast<int>(state.range(0)));
    ItemsFile();
    for (auto _ : state) {
        const double seconds = Push(fleet);
        if (seconds < 0) {
            state.SkipWithError("a scale failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["items_per_scale"] = ItemCount;
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.range(0)) * ItemCount / 4,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FleetPush)->Arg(1)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Both pushes in one iteration, for the ratio the goal is stated in.
void BM_FleetRatio16To1(benchmark::State& state) {
    const Fleet one(1), sixteen(16);
    ItemsFile();
    kalto::bench::MeasurePushRatio(
        state, [&] { return Push(one); }, [&] { return Push(sixteen); }, "ratio", false);
}
BENCHMARK(BM_FleetRatio16To1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
