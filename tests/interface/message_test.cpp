// The message exports against the simulated scale: write, clear, read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kaltodrv.h"
#include "support/connected_sim.hpp"

namespace kalto {
namespace {

// Writes, clears and reads back messages through the exported calls, checking both the frames the
// simulated scale receives and the texts handed to the host. The upload callback copies each text
// with its numbers into one global list, which the fixture empties after connecting. Tests that
// upload twice empty it again in between.
struct Delivered {
    std::string json;
    int32_t number;
    int32_t total;
};
std::vector<Delivered> delivered;

int32_t KALTO_CALL Collect(const void* data, int32_t number, int32_t total) {
    delivered.push_back(Delivered{static_cast<const char*>(data), number, total});
    return 12345;  // ignored
}

struct MessageExports : test::ConnectedSim {
    void SetUp() override {
        ConnectedSim::SetUp();
        delivered.clear();
    }
    // Returns the 256 bytes after the three-byte head of the newest frame, or an empty vector when
    // nothing was received. A frame must hold at least 259 bytes.
    std::vector<uint8_t> LastPayload() {
        const auto frames = sim.Received();
        if (frames.empty()) return {};
        const auto& f = frames.back().bytes;
        return std::vector<uint8_t>(f.begin() + 3, f.begin() + 259);
    }
};

TEST(MessageExportsWithoutLink, AnswerMinusOne) {
    EXPECT_EQ(kaltoTransferMessage(1, "x", 0), -1);
    EXPECT_EQ(CorvoTransferMessage(1, "x", 0), -1);
    EXPECT_EQ(kaltoClearMessage(), -1);
    EXPECT_EQ(kaltoUploadMessage(Collect), -1);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(MessageExports, WriteUnderBothNamesAndTheNullText) {
    // Only the low 16 bits of the number reach the frame: 0x30002 goes out as argument 2. A null
    // text is written as an image holding one 0xFF and zeros.
    EXPECT_EQ(kaltoTransferMessage(0x30002, nullptr, 77), 0);
    ASSERT_EQ(sim.ReceivedCount(), 1u);
    EXPECT_EQ(sim.Received()[0].Command(), 98);
    EXPECT_EQ(sim.Received()[0].Argument(), 2);
    std::vector<uint8_t> empty(256, 0);
    empty[0] = 0xFF;
    EXPECT_EQ(LastPayload(), empty);

    EXPECT_EQ(CorvoTransferMessage(3, "A\r\nB", 0), 0);
    std::vector<uint8_t> twoLines(256, 0);
    twoLines[0] = 10;
    // The text starts at offset 7. CR and LF each become 0xFF, at 8 and 9, so B lands at 10.
    twoLines[7] = 'A';
    twoLines[8] = twoLines[9] = 0xFF;
    twoLines[10] = 'B';
    EXPECT_EQ(LastPayload(), twoLines);

    EXPECT_EQ(kaltoTransferMessage(4, std::string(250, 'x').c_str(), 0), -1) << "too long for one image";
    // Still the two earlier frames: the text is refused before anything is sent.
    EXPECT_EQ(sim.ReceivedCount(), 2u);
}

TEST_F(MessageExports, ClearAndItsFailure) {
    ASSERT_TRUE(sim.scale.memory.messages.PutShort(0, "gone soon"));
    EXPECT_EQ(kaltoClearMessage(), 0);
    EXPECT_TRUE(sim.scale.memory.messages.images.empty());
    sim.scale.faults.refuseAll = true;
    EXPECT_EQ(kaltoClearMessage(), -1);
}

TEST_F(MessageExports, UploadHandsEachMessageToTheCallbackAndCounts) {
    ASSERT_EQ(kaltoTransferMessage(1, "First", 0), 0);
    ASSERT_EQ(kaltoTransferMessage(12, "Twelfth \"one\"", 0), 0);
    // The simulator's slots count from zero and the API's numbers from one, so slot 29 is
    // delivered as message 30.
    ASSERT_TRUE(sim.scale.memory.messages.PutLong(29, std::string(600, 'L')));
    EXPECT_EQ(kaltoUploadMessage(Collect), 3);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].json, "{\r\n \"MsgText\": \"First\"\r\n}");
    EXPECT_EQ(delivered[0].number, 1);
    EXPECT_EQ(delivered[1].json, "{\r\n \"MsgText\": \"Twelfth \\\"one\\\"\"\r\n}");
    EXPECT_EQ(delivered[1].number, 12);
    EXPECT_EQ(delivered[2].json, "{\r\n \"MsgText\": \"" + std::string(600, 'L') + "\"\r\n}");
    EXPECT_EQ(delivered[2].number, 30);
    for (const Delivered& d : delivered) EXPECT_EQ(d.total, 0);

    delivered.clear();
    EXPECT_EQ(kaltoUploadMessage(nullptr), 3) << "a null callback still counts";
}

TEST_F(MessageExports, UploadFromAScaleWhoseStatusBlockShowsNoWeight) {
    ASSERT_EQ(kaltoTransferMessage(3, "Third", 0), 0);
    sim.scale.memory.weight.mark = "";
    sim.scale.ClearReceived();
    EXPECT_EQ(kaltoUploadMessage(Collect), 1);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].number, 3);
    int statusRequests = 0;
    // Each comparison adds 0 or 1. Exactly one such request may go out, so a repeated status read
    // fails here.
    for (const auto& f : sim.Received()) statusRequests += f.Command() == 14 && f.Argument() == 3;
    EXPECT_EQ(statusRequests, 1);
}

TEST_F(MessageExports, RefusedPresenceStepAnswersMinusOneNotAnEmptyMemory) {
    ASSERT_TRUE(sim.scale.memory.messages.PutShort(40, "kept"));
    // Shows the message can be read first, so the later -1 can only come from the refused step.
    ASSERT_EQ(kaltoUploadMessage(Collect), 1);
    // The scale no longer answers the presence step, though it still holds the message.
    sim.scale.On(14, 17, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Refusal(); });
    delivered.clear();
    sim.scale.ClearReceived();
    EXPECT_EQ(kaltoUploadMessage(Collect), -1);
    EXPECT_TRUE(delivered.empty());
    for (const auto& f : sim.Received()) EXPECT_NE(f.Command(), 114) << "no message fetched";
}

}  // namespace
}  // namespace kalto
