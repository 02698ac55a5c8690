// How soon an abort ends a running call: a call waits for a reply that never comes (one attempt
// of ten minutes), another thread aborts it, and the time from the abort to the call's return is
// taken, over the handle API on UDP and over the link on a serial line (a pseudo-terminal whose
// far end reads and never answers). Goal: within 10 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "kaltodrv.h"
#include "link/corvo_comm.hpp"
#include "platform/pseudo_terminal.hpp"
#include "support/child_peer.hpp"

namespace {

using namespace kalto;
using Clock = std::chrono::steady_clock;

// The call has sent its request and waits: long enough for the send on a loaded machine.
constexpr auto CallUnderway = std::chrono::milliseconds(20);

void Report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
}

// Aborts call() once it is underway with abort(); the milliseconds from the abort to its return.
template <class Call, class Abort>
double AbortLatencyMs(Call&& call, Abort&& abort) {
    std::atomic<int64_t> returnedNs{0};
    std::thread caller([&] {
        call();
        returnedNs = Clock::now().time_since_epoch().count();
    });
    std::this_thread::sleep_for(CallUnderway);
    const int64_t abortedNs = Clock::now().time_since_epoch().count();
    abort();
    caller.join();
    return static_cast<double>(returnedNs.load() - abortedNs) * 1e-6;
}

void BM_AbortHandleCallUdp(benchmark::State& state) {
    // The scale logs in, then never answers a memory clear.
    bench::ChildPeer scale = bench::ChildPeer::Scale([](sim::ScaleSim& s) {
        s.On(protocol::CmdMemory, protocol::ArgMemoryClear, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply{}; });
    });
    KaltoScale* h = nullptr;
    if (kaltoScaleOpen(scale.Target().c_str(), "retries=0;interval=600000;closewait=100", &h) != KALTO_OK) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        int32_t result = 0;
        ms.push_back(AbortLatencyMs([&] { result = kaltoScaleItemsClear(h); }, [&] { kaltoScaleAbort(h); }));
        if (result != KALTO_ERR_ABORTED) {
            state.SkipWithError("the call did not end aborted");
            break;
        }
    }
    Report(state, ms);
    kaltoScaleClose(h);
}
BENCHMARK(BM_AbortHandleCallUdp)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_AbortLinkRequestSerial(benchmark::State& state) {
    PseudoTerminal line;
    std::atomic<bool> stopping{false};
    // The far end reads what comes and answers nothing.
    std::thread drain([&] {
        std::array<uint8_t, 1024> buffer{};
        while (!stopping) {
            if (line.WaitReadable(1000)) line.Read(buffer);
        }
    });
    TCorvoComm link;
    link.CommName = line.SlavePath();
    link.RetryInterval = 600000;
    link.SetRetryCount(0);
    link.OpenChannel(1, "", 0);
    std::vector<double> ms;
    for (auto _ : state) {
        ms.push_back(AbortLatencyMs([&] { (void)link.RequestData(protocol::CmdMemory, protocol::ArgBlockRead); },
                                    [&] { link.RequestStop(); }));
        link.ClearStop();
    }
    Report(state, ms);
    stopping = true;
    line.Wake();
    drain.join();
}
BENCHMARK(BM_AbortLinkRequestSerial)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
