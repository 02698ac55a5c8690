// The simulator's history of received frames: a ring of a set size with a counter, so that a
// simulator that runs for days keeps its memory.
#include <gtest/gtest.h>

#include <array>

#include "sim/scale_sim.hpp"

namespace kalto {
namespace {

// Hands frames straight to a simulated scale, with no link between, and reads back which arguments
// its history still holds. The argument numbers the frames, so a list of arguments shows both what
// was dropped and the order of the rest. The frames are not sealed, and the replies are ignored.
void Feed(sim::ScaleSim& scale, uint16_t argument) {
    std::array<uint8_t, FrameSize> frame{};
    frame[0] = 11;
    frame[1] = static_cast<uint8_t>(argument & 0xFF);
    frame[2] = static_cast<uint8_t>(argument >> 8);
    scale.Answer(frame, Endpoint{});
}

std::vector<uint16_t> Arguments(sim::ScaleSim& scale) {
    std::vector<uint16_t> arguments;
    for (const auto& f : scale.Received()) arguments.push_back(f.Argument());
    return arguments;
}

TEST(SimHistory, KeepsTheMostRecentFramesOldestFirstAndCountsThemAll) {
    sim::ScaleSim scale;
    scale.SetHistoryLimit(4);
    for (uint16_t i = 0; i < 3; ++i) Feed(scale, i);
    EXPECT_EQ(Arguments(scale), (std::vector<uint16_t>{0, 1, 2}));
    // Ten frames through a ring of four leave 6 to 9, while the count goes on to 10, so it can't
    // be taken from the ring's size.
    for (uint16_t i = 3; i < 10; ++i) Feed(scale, i);
    EXPECT_EQ(Arguments(scale), (std::vector<uint16_t>{6, 7, 8, 9}));
    EXPECT_EQ(scale.ReceivedCount(), 10u);
    scale.SetHistoryLimit(2);
    EXPECT_EQ(Arguments(scale), (std::vector<uint16_t>{8, 9})) << "a smaller ring keeps the newest";
    Feed(scale, 10);
    EXPECT_EQ(Arguments(scale), (std::vector<uint16_t>{9, 10}));
    scale.ClearReceived();
    EXPECT_EQ(scale.ReceivedCount(), 0u);
    EXPECT_TRUE(scale.Received().empty());
}

TEST(SimHistory, ARunOfManyFramesHoldsOnlyTheRing) {
    sim::ScaleSim scale;
    EXPECT_EQ(scale.HistoryLimit(), sim::ScaleSim::DefaultHistoryLimit);
    scale.SetHistoryLimit(100);
    for (uint32_t i = 0; i < 100000; ++i) Feed(scale, static_cast<uint16_t>(i));
    EXPECT_EQ(scale.Received().size(), 100u);
    EXPECT_EQ(scale.ReceivedCount(), 100000u);
    // The argument has 16 bits, so the last frame carries 99999 - 65536 = 34463.
    EXPECT_EQ(scale.Received().back().Argument(), static_cast<uint16_t>(99999));
}

}  // namespace
}  // namespace kalto
