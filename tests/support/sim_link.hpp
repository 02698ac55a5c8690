#pragma once
// A link of the C++ API pointed at a simulated scale of its own, with a short retry interval so
// that tests of a silent scale end quickly.
#include "link/corvo_comm.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {

struct SimLink {
    SimScale sim;
    TCorvoComm link;
    explicit SimLink(int32_t retryInterval = 100) {
        link.Mode = tmTCPIP;
        link.Host = sim.Address();
        link.Port = sim.Port();
        link.RetryInterval = retryInterval;
    }
    sim::ScaleSim& scale() { return sim.scale; }
};

}  // namespace kalto::test
