// The morning price push through the handle API: 20480 items to each of 64 scales at once, one
// handle and one thread per scale, against the same push to one scale, in one run. Each
// simulated scale runs in a process of its own. Goal: 64 scales take at most 1.5 times one.
// On loopback the simulator answers in microseconds and the push is bound by CPU; the delayed
// variant has every scale wait 3 ms before each reply, as a scale on a network does, so the wall
// time shows whether the scales are served side by side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kaltodrv.h"
#include "support/child_peer.hpp"
#include "support/push_ratio.hpp"
#include "support/process_clock.hpp"

namespace {

constexpr int ItemCount = 20480;

const std::string& Items() {
    static const std::string json = [] {
        std::string s = "[";
        for (int i = 1; i <= ItemCount; ++i) {
            s += (i > 1 ? ",{" : "{") + std::string("\"LFCode\":") + std::to_string(i) + ",\"Name\":\"Item " +
                 std::to_string(i) + "\",\"Code\":\"" + std::to_string(i) +
                 "\",\"UnitPrice\":" + std::to_string(1 + i % 5000) +
                 ".99,\"WeightUnit\":4,\"Deptment\":" + std::to_string(1 + i % 20) + "}";
        }
        return s + "]";
    }();
    return json;
}

struct Fleet {
    std::vector<kalto::bench::ChildPeer> scales;
    std::vector<KaltoScale*> handles;
    explicit Fleet(int count, int32_t replyDelayMs = 0) {
        for (int i = 0; i < count; ++i) {
            scales.push_back(kalto::bench::ChildPeer::Scale(
                [replyDelayMs](kalto::sim::ScaleSim& scale) { scale.faults.delayMs = replyDelayMs; }));
            const std::string target = scales.back().Target();
            KaltoScale* h = nullptr;
            if (kaltoScaleOpen(target.c_str(), "", &h) != KALTO_OK) std::fprintf(stderr, "open %s failed\n", target.c_str());
            handles.push_back(h);
        }
    }
    ~Fleet() {
        for (KaltoScale* h : handles) kaltoScaleClose(h);
    }
};

// One push to every scale of the fleet at once, one thread each; its wall time in seconds, or a
// negative number when a scale failed.
double Push(const Fleet& fleet) {
    const std::string& items = Items();
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (KaltoScale* h : fleet.handles) {
        threads.emplace_back([&, h] {
            if (h == nullptr || kaltoScaleItemsPush(h, items.c_str()) != ItemCount) ++failed;
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failed == 0 ? seconds : -1.0;
}

void BM_HandlePush(benchmark::State& state) {
    const Fleet fleet(static_cast<int>(state.range(0)));
    Items();
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = kalto::bench::ProcessCpuSeconds();
        const double seconds = Push(fleet);
        cpu += kalto::bench::ProcessCpuSeconds() - cpu0;
        if (seconds < 0) {
            state.SkipWithError("a scale failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    // The driver's own CPU (the simulators run in processes of their own) per scale pushed.
    state.counters["driver_cpu_ms_per_scale"] = 1000.0 * cpu / static_cast<double>(state.iterations()) /
                                                static_cast<double>(state.range(0));
    state.counters["items_per_scale"] = ItemCount;
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.range(0)) * ItemCount / 4,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HandlePush)->Arg(1)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Both pushes in one iteration, for the ratio the goal is stated in; range(0) is the scales'
// reply delay in ms.
void BM_HandleRatio64To1(benchmark::State& state) {
    const auto delay = static_cast<int32_t>(state.range(0));
    const Fleet one(1, delay), many(64, delay);
    Items();
    kalto::bench::MeasurePushRatio(
        state, [&] { return Push(one); }, [&] { return Push(many); }, "ratio_64_to_1", true);
}
BENCHMARK(BM_HandleRatio64To1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// 5120 replies of 3 ms: about 16 s a push, so one iteration.
BENCHMARK(BM_HandleRatio64To1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
