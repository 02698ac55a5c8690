#pragma once
// The simulated scale with its own stores, on 127.0.0.1: downloads fed fuzz input are answered
// as the scale answers them, so the whole way from the host's text to the wire runs.
#include <memory>

#include "link/corvo_comm.hpp"
#include "sim/scale_sim.hpp"
#include "sim/udp_server.hpp"
#include "support/reply_scale.hpp"

namespace kalto::fuzz {

class StoreScale {
public:
    StoreScale() : server(std::make_unique<sim::UdpServer>(scale, ResolveHost("127.0.0.1", 0))) {
        server->Start();
        PointAt(link, *server, 200);
    }
    // Empties the memory the last input filled and forgets the frames it sent.
    void Reset() {
        {
            auto hold = scale.Lock();
            scale.memory = sim::ScaleMemory{};
        }
        scale.ClearReceived();
    }
    TCorvoComm& Link() { return link; }
    sim::ScaleSim& Scale() { return scale; }

private:
    sim::ScaleSim scale;
    std::unique_ptr<sim::UdpServer> server;
    TCorvoComm link;
};

}  // namespace kalto::fuzz
