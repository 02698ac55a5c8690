#pragma once
// The message tests' link to a simulated scale, with ways to make the scale miss a command.
#include <gtest/gtest.h>

#include "support/sim_link.hpp"

namespace kalto::test {

// Three attempts of 150 ms each.
struct MessageSimLink : testing::Test, SimLink {
    MessageSimLink() : SimLink(150) { link.SetRetryCount(2); }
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
