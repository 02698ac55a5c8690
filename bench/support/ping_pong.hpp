#pragma once
// The yardstick of every exchange figure: frame-sized datagrams (261 bytes) out and back through
// a bare socket to the echo peer, each answer waited for with poll() and taken with recv(), as
// the link waits for a reply. What loopback itself costs a round trip, nothing more.
#include <array>
#include <cstdint>

#include "link/frame.hpp"
#include "support/child_peer.hpp"

namespace kalto::bench {

class PingPong {
public:
    explicit PingPong(const ChildPeer& echo);
    ~PingPong();
    PingPong(const PingPong&) = delete;
    PingPong& operator=(const PingPong&) = delete;

    // One round trip: whether the whole datagram came back within the link's default interval.
    bool RoundTrip();
    // `count` round trips, timed; round trips per second (the lost ones counted in Lost()).
    double RoundTripsPerSecond(int64_t count);
    int64_t Lost() const { return lost; }

private:
    int fd = -1;
    std::array<uint8_t, FrameSize> out{};
    std::array<uint8_t, 2048> in{};
    int64_t lost = 0;
};

}  // namespace kalto::bench
