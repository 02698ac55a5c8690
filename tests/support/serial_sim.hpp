#pragma once
// A simulated scale on a pseudo-terminal of its own, started in-process for one test.
#include <string>

#include "sim/scale_sim.hpp"
#include "sim/serial_server.hpp"

namespace kalto::test {

class SerialSimScale {
public:
    explicit SerialSimScale(int32_t listenSpeed = 9600) : server(scale, listenSpeed) { server.Start(); }
    ~SerialSimScale() { server.Stop(); }

    sim::ScaleSim scale;
    sim::SerialServer server;
    // What a host passes as the port name.
    const std::string& Port() const { return server.PortPath(); }
};

}  // namespace kalto::test
