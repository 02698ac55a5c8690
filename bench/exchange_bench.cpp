// End-to-end exchanges over loopback UDP with the simulated scale in a process of its own:
// exchanges per second against a plain ping-pong of frame-sized datagrams, heap allocations per
// exchange, and the CPU a silent wait costs against a plain poll of the same length.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "link/corvo_comm.hpp"
#include "support/child_peer.hpp"
#include "support/heap_counter.hpp"
#include "support/ping_pong.hpp"
#include "support/process_clock.hpp"
#include "support/scale_link.hpp"

namespace {

using namespace kalto;
using namespace kalto::bench;

constexpr uint8_t CmdBlockRead = protocol::CmdMemory;
constexpr uint16_t ArgBlockRead = protocol::ArgBlockRead;
constexpr int WarmUpExchanges = 16;

const ChildPeer& Scale() {
    static ChildPeer peer = ChildPeer::Scale();
    return peer;
}

const ChildPeer& SilentScale() {
    static ChildPeer peer = ChildPeer::Scale([](sim::ScaleSim& s) { s.faults.silent = true; });
    return peer;
}

const ChildPeer& Echo() {
    static ChildPeer peer = ChildPeer::Echo();
    return peer;
}

// One block read per iteration: a 261-byte frame out, a 261-byte frame back. Arg: trace on.
void BM_ScaleExchange(benchmark::State& state) {
    auto link = LinkTo(Scale());
    const bool trace = state.range(0) != 0;
    const auto traceFolder = std::filesystem::temp_directory_path() / "kalto-bench-trace";
    std::filesystem::create_directories(traceFolder);
    link->SetTracePath((traceFolder / "DEBUG.LOG").string());
    link->SetTrace(trace);
    for (int i = 0; i < WarmUpExchanges; ++i) link->RequestData(CmdBlockRead, ArgBlockRead);
    int64_t failed = 0;
    const uint64_t allocationsBefore = ThreadAllocations();
    for (auto _ : state) {
        if (!Ok(link->RequestData(CmdBlockRead, ArgBlockRead))) ++failed;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["allocs_per_exchange"] = static_cast<double>(ThreadAllocations() - allocationsBefore) / n;
    state.counters["failed"] = static_cast<double>(failed);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ScaleExchange)->ArgName("trace")->Arg(0)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ScaleExchange)->ArgName("trace")->Arg(1)->UseRealTime()->Iterations(2000);

// The yardstick: the same datagram sizes through a bare socket to an echo process.
void BM_PlainPingPong(benchmark::State& state) {
    PingPong pingPong(Echo());
    for (auto _ : state) pingPong.RoundTrip();
    state.counters["failed"] = static_cast<double>(pingPong.Lost());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlainPingPong)->UseRealTime()->MinTime(2.0);

// Exchanges and their yardstick in one moment: rounds of a block of exchanges with the scale
// between two half blocks of ping-pongs, so that both share whatever load the machine has.
// Counters: the exchanges' rate and the ping-pongs' rate, each over its own time in all rounds.
void BM_ScaleExchangeAmidPingPong(benchmark::State& state) {
    auto link = LinkTo(Scale());
    link->SetTrace(false);
    PingPong pingPong(Echo());
    constexpr int64_t Block = 2000;
    for (int i = 0; i < WarmUpExchanges; ++i) link->RequestData(CmdBlockRead, ArgBlockRead);
    double exchangeSeconds = 0, pingPongSeconds = 0;
    int64_t exchanges = 0, pingPongs = 0, failed = 0;
    for (auto _ : state) {
        pingPongSeconds += static_cast<double>(Block / 2) / pingPong.RoundTripsPerSecond(Block / 2);
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < Block; ++i)
            if (!Ok(link->RequestData(CmdBlockRead, ArgBlockRead))) ++failed;
        exchangeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pingPongSeconds += static_cast<double>(Block - Block / 2) / pingPong.RoundTripsPerSecond(Block - Block / 2);
        exchanges += Block;
        pingPongs += Block;
    }
    state.counters["exchanges_per_second"] = exchangeSeconds > 0 ? static_cast<double>(exchanges) / exchangeSeconds : 0;
    state.counters["ping_pong_per_second"] = pingPongSeconds > 0 ? static_cast<double>(pingPongs) / pingPongSeconds : 0;
    state.counters["failed"] = static_cast<double>(failed + pingPong.Lost());
}
BENCHMARK(BM_ScaleExchangeAmidPingPong)->UseRealTime()->Iterations(20);

// A request to a scale that never answers: every attempt waits its whole interval.
void BM_SilentWait(benchmark::State& state) {
    auto link = LinkTo(SilentScale());
    link->RetryInterval = 100;
    link->SetRetryCount(2);
    const CpuShare share;
    for (auto _ : state) benchmark::DoNotOptimize(Ok(link->RequestData(CmdBlockRead, ArgBlockRead)));
    state.counters["cpu_percent"] = share.Percent();
}
BENCHMARK(BM_SilentWait)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The yardstick: poll on a socket that receives nothing, for as long as the silent wait lasts.
void BM_PlainPollWait(benchmark::State& state) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const CpuShare share;
    for (auto _ : state) {
        pollfd wait{fd, POLLIN, 0};
        benchmark::DoNotOptimize(poll(&wait, 1, 300));
    }
    close(fd);
    state.counters["cpu_percent"] = share.Percent();
}
BENCHMARK(BM_PlainPollWait)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
