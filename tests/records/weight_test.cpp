// The live weight: the mark, the reversed field with its minus sign, the host's number rules.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "records/weight.hpp"
#include "support/sim_link.hpp"
#include "support/fake_channel.hpp"

namespace kalto {
namespace {

// A status block with the given mark and the weight field's eight bytes as they travel.
std::array<uint8_t, PayloadSize> Block(std::string_view mark, std::string_view field) {
    std::array<uint8_t, PayloadSize> b{};
    b.fill('x');  // around the text: not read
    for (std::size_t i = 0; i < 4; ++i) b[WeightMarkOffset + i] = static_cast<uint8_t>(i < mark.size() ? mark[i] : 0);
    for (std::size_t i = 0; i < 8; ++i) b[WeightFieldOffset + i] = static_cast<uint8_t>(i < field.size() ? field[i] : 0);
    return b;
}

TEST(WeightField, ReversedMinusMovedAndRead) {
    using namespace std::string_literals;
    const struct {
        std::string field;
        double weight;
    } cases[] = {
        {"005.1   ", 1.5},           // reads "   1.500"
        {"  -005.1", -1.5},          // reads "1.500-  ": the sign goes in front
        {"-005.1  ", 0.0},           // reads "  1.500-", becomes "-  1.500": blanks after the sign
        {"     -21", -12.0},         // "12-": a sign at the third place moves
        {"     2-1", 0.0},           // "1-2": at the second place it stays, no number
        {"  00.21-", -12.0},         // "-12.00": a leading sign stays
        {"05.1-   ", 0.0},           // "   -1.50": the sign and all after it are dropped
        {"\0\0\0\0\0\0\0\0"s, 0.0},  // empty
        {"        ", 0.0},           // blanks only, as while the scale settles
        {"0\0"
         "05.1  "s,
         1.5},                 // "  1.50", a zero byte, "0": the zero byte ends the text
        {"gk05.1  ", 0.0},     // "  1.50kg"
        {"005,1   ", 0.0},     // a comma where the host's separator is the point
        {"3+e1    ", 1000.0},  // an exponent
    };
    for (const auto& c : cases) {
        const auto w = WeightFromStatusBlock(Block("{Wei", c.field), '.');
        ASSERT_TRUE(w.has_value());
        EXPECT_DOUBLE_EQ(*w, c.weight) << "field [" << c.field << "]";
    }
}

TEST(WeightField, TheHostsDecimalSeparatorDecides) {
    EXPECT_DOUBLE_EQ(*WeightFromStatusBlock(Block("{Wei", "005,1   "), ','), 1.5);
    EXPECT_DOUBLE_EQ(*WeightFromStatusBlock(Block("{Wei", "005.1   "), ','), 0.0);
}

TEST(WeightField, MarkInAnyCaseElseNoWeight) {
    for (const char* mark : {"{Wei", "{WEI", "{wei", "{wEi"}) {
        EXPECT_TRUE(WeightFromStatusBlock(Block(mark, "005.1   "), '.').has_value()) << mark;
    }
    for (const char* mark : {"", "{We", "[Wei", " Wei", "Wei{"}) {
        EXPECT_FALSE(WeightFromStatusBlock(Block(mark, "005.1   "), '.').has_value()) << mark;
    }
}

TEST(HostNumber, Forms) {
    const struct {
        const char* text;
        bool number;
        double value;
    } cases[] = {
        {" +2.5 ", true, 2.5}, {"-0.25", true, -0.25}, {"7", true, 7},    {".5", true, 0.5},  {"5.", true, 5},
        {"1E2", true, 100},    {"1e-1", true, 0.1},    {"", false, 0},    {"-", false, 0},    {".", false, 0},
        {"1e", false, 0},      {"1 2", false, 0},      {"- 1", false, 0}, {"0x10", false, 0}, {"1.2.3", false, 0},
    };
    for (const auto& c : cases) {
        const auto v = ReadHostNumber(c.text, '.');
        ASSERT_EQ(v.has_value(), c.number) << c.text;
        if (c.number) EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    }
}

struct LiveWeight : testing::Test, test::SimLink {};

TEST_F(LiveWeight, RequestsTheStatusBlockAndReadsTheSimulatorsWeight) {
    const struct {
        void (*set)(sim::WeightStore&);
        double weight;
    } cases[] = {
        {[](sim::WeightStore& w) { w.SetWeight(1.5); }, 1.5},
        {[](sim::WeightStore& w) { w.SetWeight(-0.125); }, -0.125},
        {[](sim::WeightStore& w) { w.SetWeight(12.34, 2); }, 12.34},
        {[](sim::WeightStore& w) { w.SetUnstable(); }, 0.0},
    };
    for (const auto& c : cases) {
        c.set(sim.scale.memory.weight);
        sim.scale.ClearReceived();
        link.Payload.fill(0x77);
        double weight = 99.0;
        ASSERT_EQ(ReadLiveWeight(link, '.', weight), 0);
        EXPECT_DOUBLE_EQ(weight, c.weight);
        const auto frames = sim.Received();
        ASSERT_EQ(frames.size(), 1u);
        const auto& f = frames[0].bytes;
        EXPECT_EQ(f[0], 14);
        EXPECT_EQ(f[1], 3);
        EXPECT_EQ(f[2], 0);
        EXPECT_EQ(f[3], 0xFF);
        EXPECT_EQ(f[4], 0x0F);
        for (std::size_t i = 5; i < 259; ++i) ASSERT_EQ(f[i], 0) << i;
    }
}

TEST_F(LiveWeight, FailureStoresZero) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    double weight = 5.0;
    sim.scale.memory.weight.mark = "{Vol";
    EXPECT_EQ(ReadLiveWeight(link, '.', weight), -1);
    EXPECT_EQ(weight, 0.0);
    sim.scale.memory.weight.mark = "{Wei";
    sim.scale.faults.silent = true;
    link.SetRetryCount(0);
    weight = 5.0;
    EXPECT_EQ(ReadLiveWeight(link, '.', weight), -1);
    EXPECT_EQ(weight, 0.0);
}


TEST_F(LiveWeight, ABlockWithoutTheMarkIsAnsweredAtOnce) {
    // The block echoes the request: it is the answer, one that shows no weight. Asking again
    // would only cost the retries.
    link.SetRetryCount(3);
    for (const char* mark : {"", "{Vol", "nope"}) {
        sim.scale.memory.weight.mark = mark;
        sim.scale.ClearReceived();
        double weight = 5.0;
        EXPECT_EQ(ReadLiveWeight(link, '.', weight), -1) << mark;
        EXPECT_EQ(weight, 0.0) << mark;
        EXPECT_EQ(sim.ReceivedCount(), 1u) << mark;
    }
}

TEST_F(LiveWeight, ACutStatusReplyIsNoStatusBlock) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    link.SetRetryCount(2);
    double weight = 0.0;
    sim.scale.memory.weight.SetWeight(1.5);
    ASSERT_EQ(ReadLiveWeight(link, '.', weight), 0);
    ASSERT_EQ(weight, 1.5);
    sim.scale.memory.weight.SetWeight(2.0);
    // Cut to 39 bytes, the mark stands in the datagram but the field would be the last reply's.
    sim.scale.faults.replyLength = 39;
    sim.scale.faults.cut = sim::ReplyWindow{1, -1, 14};
    EXPECT_EQ(ReadLiveWeight(link, '.', weight), -1);
    EXPECT_EQ(weight, 0.0) << "never the previous reading";
    EXPECT_EQ(sim.ReceivedCount(), 4u) << "sent again within the retry count";
    sim.scale.faults.cut = sim::ReplyWindow{4, 1, 14};  // the next reply only
    EXPECT_EQ(ReadLiveWeight(link, '.', weight), 0);
    EXPECT_EQ(weight, 2.0);
}

}  // namespace
}  // namespace kalto
