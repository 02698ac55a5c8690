#pragma once
// A link of the C++ API pointed at a simulated scale of its own, with room for a due reply
// (support/intervals.hpp); soaks and tests of silence pass a shorter interval.
#include "link/corvo_comm.hpp"
#include "support/intervals.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {

struct SimLink {
    SimScale sim;
    TCorvoComm link;
    explicit SimLink(int32_t retryInterval = DueReplyIntervalMs) {
        link.Mode = tmTCPIP;
        link.Host = sim.Address();
        link.Port = sim.Port();
        link.RetryInterval = retryInterval;
    }
    sim::ScaleSim& scale() { return sim.scale; }
};

}  // namespace kalto::test
