#pragma once
// The message tests' link to a simulated scale, with ways to make the scale miss a command.
#include <gtest/gtest.h>

#include "support/sim_link.hpp"

namespace kalto::test {

// Three attempts, each with room for a due reply.
struct MessageSimLink : testing::Test, SimLink {
    static constexpr int32_t Interval = DueReplyIntervalMs;
    MessageSimLink() : SimLink(Interval) { link.SetRetryCount(2); }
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
