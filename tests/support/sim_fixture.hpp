#pragma once
// A simulated scale on its own loopback address, started in-process for one test.
#include <memory>
#include <string>

#include "sim/scale_sim.hpp"
#include "sim/udp_server.hpp"

namespace kalto::test {

// This test program's own network range, defined in its main (each suite is built with its own).
extern const int TestNetIndex;

// A fresh address in 127.0.0.0/8 for this test program (each suite has its own range, so suites
// run in parallel).
std::string NextLoopbackAddress();

// Under wine a socket bound to a loopback address listens on every address, so simulators there
// share 127.0.0.1 and take ports of their own instead.
bool SimulatorsNeedOwnPorts();

// Whether the library's notices go to the standard error stream (not Windows: a message box).
bool NoticesGoToStandardError();

class SimScale {
public:
    // Listens on a fresh loopback address at the scale port (under wine on 127.0.0.1 at a port
    // the system picks).
    SimScale();
    // Port 0: one the system picks.
    explicit SimScale(const std::string& address, int32_t port = 5001);
    // Shows every datagram both ways to wire (a capture) from the start.
    explicit SimScale(std::shared_ptr<WireObserver> wire);
    ~SimScale();

    sim::ScaleSim scale;
    // What a host passes to connect: the address, with ":port" when not the standard port.
    std::string Target() const;
    const std::string& Address() const { return address; }
    int32_t Port() const { return port; }

    // Frames received so far, in order.
    std::vector<sim::ReceivedFrame> Received() { return scale.Received(); }
    std::size_t ReceivedCount() { return scale.ReceivedCount(); }
    // Whether this many replies have gone out within timeoutMs.
    bool WaitRepliesSent(std::size_t count, int32_t timeoutMs = 10000) { return server->WaitRepliesSent(count, timeoutMs); }

private:
    void Start(std::shared_ptr<WireObserver> wire);
    std::string address;
    int32_t port;
    std::unique_ptr<sim::UdpServer> server;
};

}  // namespace kalto::test
