// The raw frame exports through the library: byte slots, argument order, results.
#include <gtest/gtest.h>

#include <vector>

#include "support/connected_sim.hpp"

namespace kalto {
namespace {

// Drives the raw frame exports against a simulated scale and then reads back the frames it
// received. The setup acknowledges command 0xFF and answers 0xFE with four fixed payload bytes,
// and both handlers are in place before the connect. One test follows bytes out to the frame and
// back into the caller's buffer, the other compares how two exports report a refusal.
struct RawExports : test::ConnectedSim {
    void SetUp() override {
        sim.scale.On(0xFF, sim::AnyArgument, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Acknowledge(); });
        sim.scale.On(0xFE, sim::AnyArgument, [](sim::ScaleSim&, const sim::Request& r) {
            std::array<uint8_t, 4> p = {9, 8, 7, 6};
            return sim::Reply::WithPayload(r, p);
        });
        Connect();
    }
};

TEST_F(RawExports, OnlyTheLowBytesOfCommandAndArgumentSlotsCount) {
    const uint8_t data[2] = {0xAB, 0xCD};
    // The slot after the command is the argument's low byte and the next its high byte: 0x334 and
    // 0x512 keep 0x34 and 0x12, giving 0x1234.
    ASSERT_EQ(kaltoTransfercmddata(0x1FF, 0x334, 0x512, 0x7777, data, 2), 0);
    uint8_t buffer[3] = {1, 2, 3};
    ASSERT_EQ(kaltoUploadData(0x2FE, 0x101, 0x1202, buffer, 3), 0);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(buffer[2], 7);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Command(), 0xFF);
    EXPECT_EQ(frames[0].Argument(), 0x1234);
    EXPECT_EQ(frames[0].bytes[3], 0xAB);
    EXPECT_EQ(frames[0].bytes[4], 0xCD);
    EXPECT_EQ(frames[1].Command(), 0xFE);
    EXPECT_EQ(frames[1].Argument(), 0x0201);
    EXPECT_EQ(frames[1].bytes[3], 1) << "the buffer's bytes went out first";
}

TEST_F(RawExports, FrameSendAnswersOneWhenRefusedAndZeroWhenAcknowledged) {
    const uint8_t header[3] = {0xFF, 0x00, 0x00};
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(kaltoTransferData(header, 2, data, 4), 0);
    sim.scale.faults.refuseAll = true;
    EXPECT_EQ(kaltoTransferData(header, 2, data, 4), 1);
    // The same refusal reads as 1 from the frame export but -1 here.
    EXPECT_EQ(kaltoTransfercmddata(0xFF, 0, 0, 0, data, 4), -1);
}

}  // namespace
}  // namespace kalto
