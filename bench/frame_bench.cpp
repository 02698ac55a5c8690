// In-process cost of making one frame ready for the wire, against copying the same bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <numeric>

#include "link/frame.hpp"
#include "link/packet.hpp"

namespace {

using namespace kalto;

WorkArea SamplePayload() {
    WorkArea payload{};
    std::iota(payload.begin(), payload.end(), uint8_t{7});
    return payload;
}

// Command, argument, payload and the sum: what every exchange does before it sends.
void BM_FrameBuildSum(benchmark::State& state) {
    const WorkArea payload = SamplePayload();
    WorkArea frame{};
    uint16_t argument = 0;
    for (auto _ : state) {
        frame[0] = 136;
        frame[1] = static_cast<uint8_t>(argument & 0xFF);
        frame[2] = static_cast<uint8_t>(argument >> 8);
        std::memcpy(frame.data() + FramePayloadOffset, payload.data(), PayloadSize);
        SealFrame(frame);
        benchmark::DoNotOptimize(frame);
        ++argument;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FrameSize));
}
BENCHMARK(BM_FrameBuildSum);

// A sealed frame spread into its 7-bit serial packet and rebuilt from it, sum checked: what
// every serial exchange does on both sides.
void BM_PacketRoundTrip(benchmark::State& state) {
    WorkArea frame = SamplePayload();
    SealFrame(frame);
    std::array<uint8_t, PacketSize> packet{};
    WorkArea back{};
    for (auto _ : state) {
        EncodePacket(frame, packet);
        benchmark::DoNotOptimize(packet);
        benchmark::DoNotOptimize(DecodePacket(packet, back));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FrameSize));
}
BENCHMARK(BM_PacketRoundTrip);

// The yardstick: a plain copy of as many bytes as the frame (or packet) holds.
void BM_Memcpy(benchmark::State& state) {
    const WorkArea source = SamplePayload();
    WorkArea target{};
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), n);
        benchmark::DoNotOptimize(target);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Memcpy)->Arg(static_cast<int64_t>(FrameSize))->Arg(static_cast<int64_t>(PacketSize));

}  // namespace

BENCHMARK_MAIN();
