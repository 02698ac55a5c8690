#pragma once
// A link of the C++ API pointed at a simulated scale of its own.
#include <gtest/gtest.h>

#include "link/corvo_comm.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {

struct ScaleLink : testing::Test {
    SimScale sim;
    TCorvoComm link;
    void SetUp() override {
        link.Mode = tmTCPIP;
        link.Host = sim.Address();
        link.Port = sim.Port();
        link.RetryInterval = 150;
        link.SetRetryCount(2);
    }
    // Makes the scale ignore every frame of this command and argument.
    void Ignore(uint8_t command, int32_t argument) {
        sim.scale.On(command, argument, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply{}; });
    }
    // Makes the scale refuse every frame of this command and argument (a failure at once).
    void Refuse(uint8_t command, int32_t argument) {
        sim.scale.On(command, argument, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Refusal(); });
    }
    std::vector<uint8_t> PayloadOf(const sim::ReceivedFrame& frame) {
        return std::vector<uint8_t>(frame.bytes.begin() + FramePayloadOffset, frame.bytes.begin() + FrameSumOffset);
    }
};

}  // namespace kalto::test
