// The channel contract run against the UDP channel (the simulated scale on loopback) and against
// the in-memory fake the attempt loop's timing tests use, as a datagram line and as a serial one.
#include "link/udp_channel.hpp"
#include "support/sim_fixture.hpp"
#include "channel_contract.hpp"
#include "fake_channel.hpp"

namespace kalto::test {

// Named outside the anonymous namespace: the test names show them.

struct UdpRig {
    static constexpr int32_t SilentIntervalMs = 100;
    SimScale sim;
    UdpChannel channel;
    LinkClock& Clock() { return SystemClock(); }
    sim::ScaleSim& Scale() { return sim.scale; }
    void Aim(LinkBench& bench) {
        bench.host = sim.Address();
        bench.port = sim.Port();
    }
};

struct FakeRig {
    static constexpr int32_t SilentIntervalMs = 800;  // costs nothing on the fake clock
    FakeClock clock;
    FakeChannel channel{clock};
    LinkClock& Clock() { return clock; }
    sim::ScaleSim& Scale() { return channel.scale; }
    void Aim(LinkBench&) {}
};

struct FakePacketRig {
    static constexpr int32_t SilentIntervalMs = 800;
    FakeClock clock;
    FakeChannel channel{clock, WireFormat::SerialPacket};
    LinkClock& Clock() { return clock; }
    sim::ScaleSim& Scale() { return channel.scale; }
    void Aim(LinkBench&) {}
};

namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(UdpContract, ChannelContract, UdpRig);
INSTANTIATE_TYPED_TEST_SUITE_P(FakeContract, ChannelContract, FakeRig);
INSTANTIATE_TYPED_TEST_SUITE_P(FakePacketContract, ChannelContract, FakePacketRig);

}  // namespace
}  // namespace kalto::test
