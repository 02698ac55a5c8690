// The channel contract run against the serial channel, the simulated scale on a pseudo-terminal.
#include "link/serial_channel.hpp"
#include "support/serial_sim.hpp"
#include "channel_contract.hpp"

namespace kalto::test {

// Named outside the anonymous namespace: the test names show them.

struct SerialRig {
    static constexpr int32_t SilentIntervalMs = 100;
    SerialSimScale sim;
    SerialChannel channel;
    SerialRig() { channel.Open(sim.Port()); }
    LinkClock& Clock() { return SystemClock(); }
    sim::ScaleSim& Scale() { return sim.scale; }
    void Aim(LinkBench&) {}
};

namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(SerialContract, ChannelContract, SerialRig);

}  // namespace
}  // namespace kalto::test
