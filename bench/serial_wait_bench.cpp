// Waiting on the serial line: the CPU share of a login to a silent scale (ten attempts that
// only wait), and the delay from the reply's last byte leaving the scale to the exchange's
// return, on a real pseudo-terminal.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "link/corvo_comm.hpp"
#include "link/packet.hpp"
#include "platform/pseudo_terminal.hpp"
#include "sim/serial_server.hpp"

namespace {

using namespace kalto;
using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU of the calling thread (the link's) against wall time over a login that nobody answers.
void BM_SilentSerialLoginCpu(benchmark::State& state) {
    sim::ScaleSim scale;
    scale.faults.silent = true;
    sim::SerialServer server(scale);
    server.Start();
    TCorvoComm link;
    link.CommName = server.PortPath();
    link.RetryInterval = 100;
    link.OpenChannel(1, "", 0);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = ThreadCpuSeconds();
        const auto w0 = Clock::now();
        benchmark::DoNotOptimize(Ok(link.Login(1234)));
        cpu += ThreadCpuSeconds() - c0;
        wall += std::chrono::duration<double>(Clock::now() - w0).count();
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["wall_s_per_login"] = wall / static_cast<double>(state.iterations());
    server.Stop();
}
BENCHMARK(BM_SilentSerialLoginCpu)->Iterations(3)->Unit(benchmark::kMillisecond);

// A scale of the simplest kind: reads one packet and writes 0x02, noting when.
struct AckingScale {
    PseudoTerminal line;
    std::atomic<bool> stopping{false};
    std::atomic<int64_t> repliedAtNs{0};
    std::thread worker{[this] { Serve(); }};
    ~AckingScale() {
        stopping = true;
        line.Wake();
        worker.join();
    }
    void Serve() {
        std::array<uint8_t, 1024> buffer{};
        std::size_t have = 0;
        while (!stopping) {
            if (!line.WaitReadable(1000)) continue;
            have += line.Read(buffer);
            if (have < PacketSize) continue;
            have = 0;
            const uint8_t ack = ReplyAck;
            // Noted before the write, so the link can never return before the note is there.
            repliedAtNs = Clock::now().time_since_epoch().count();
            line.Write(std::span(&ack, 1));
        }
    }
};

void BM_ReplyToReturnDelay(benchmark::State& state) {
    AckingScale scale;
    TCorvoComm link;
    link.CommName = scale.line.SlavePath();
    link.SetBaudRate(tbr115200);
    link.OpenChannel(1, "", 0);
    std::vector<double> delaysMs;
    for (auto _ : state) {
        const bool ok = Ok(link.SendCommand(protocol::CmdPluCluster, protocol::ArgPluCluster));
        const int64_t returned = Clock::now().time_since_epoch().count();
        if (!ok) {
            state.SkipWithError("the exchange failed");
            break;
        }
        delaysMs.push_back(static_cast<double>(returned - scale.repliedAtNs.load()) * 1e-6);
    }
    if (delaysMs.empty()) return;
    std::sort(delaysMs.begin(), delaysMs.end());
    state.counters["median_delay_ms"] = delaysMs[delaysMs.size() / 2];
    state.counters["p90_delay_ms"] = delaysMs[delaysMs.size() * 9 / 10];
    state.counters["max_delay_ms"] = delaysMs.back();
}
BENCHMARK(BM_ReplyToReturnDelay)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
