// Bad input to the message download through the exported API: texts far beyond one image are
// refused with nothing sent, and message numbers beyond 16 bits go out as their low 16 bits
// (the same frame, and the same answer, as that number sent plainly).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/connected_sim.hpp"

namespace kalto {
namespace {

struct BadMessageInput : test::ConnectedSim {
    // The frame one message download sends, or nothing when none went out.
    std::vector<uint8_t> Sent(int32_t number, const char* text, int32_t& result) {
        sim.scale.ClearReceived();
        result = kaltoTransferMessage(number, text, 0);
        const auto frames = sim.Received();
        return frames.empty() ? std::vector<uint8_t>{} : frames.back().bytes;
    }
};

TEST_F(BadMessageInput, OversizedTextsAndNumbersBeyondSixteenBits) {
    for (const std::size_t size : {std::size_t{5000}, std::size_t{100000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const std::string text(size, 'M');
        int32_t r = 0;
        EXPECT_TRUE(Sent(7, text.c_str(), r).empty()) << "nothing may be sent";
        EXPECT_EQ(r, -1);
    }
    struct Case {
        int32_t beyond;
        int32_t kept;
    };
    for (const Case c : {Case{65536 + 5, 5}, Case{-1, 65535}, Case{INT_MIN, 0}, Case{INT_MAX, 65535}}) {
        SCOPED_TRACE(c.beyond);
        int32_t r1 = 0;
        int32_t r2 = 0;
        const auto beyond = Sent(c.beyond, "PRICE CUT", r1);
        const auto kept = Sent(c.kept, "PRICE CUT", r2);
        // The scale answers both alike (it refuses numbers past its memory, and number 0).
        EXPECT_EQ(r1, r2);
        ASSERT_FALSE(beyond.empty());
        EXPECT_EQ(beyond, kept);
    }
}

}  // namespace
}  // namespace kalto
