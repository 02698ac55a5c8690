// The simulated scale's message memory and status block, through its frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/scale_sim.hpp"

namespace kalto {
namespace {

// Hands a frame straight to the simulator, with no socket in between. The argument travels low
// byte first, and the frame is sealed last, once its header and payload stand. The payload must
// fit in the frame, since the copy checks no bound.
sim::Reply Ask(sim::ScaleSim& scale, uint8_t command, uint16_t argument, std::vector<uint8_t> payload = {}) {
    std::array<uint8_t, FrameSize> f{};
    f[0] = command;
    f[1] = static_cast<uint8_t>(argument & 0xFF);
    f[2] = static_cast<uint8_t>(argument >> 8);
    std::copy(payload.begin(), payload.end(), f.begin() + FramePayloadOffset);
    SealFrame(f);
    return scale.Answer(f, Endpoint{});
}

uint8_t ReplyByte(const sim::Reply& r, std::size_t offset) { return r.frame[FramePayloadOffset + offset]; }

TEST(SimMessages, StatusBlockCarriesTheCapacityOnlyWithItsMarker) {
    sim::ScaleSim scale;
    scale.memory.status.messageCapacity = 0x1234;
    // Command 14 with argument 3 is a status request only together with the payload FF 0F; the
    // checks at the end vary just that payload.
    sim::Reply r = Ask(scale, 14, 3, {0xFF, 0x0F});
    ASSERT_EQ(r.kind, sim::Reply::Data);
    EXPECT_EQ(ReplyByte(r, 9), 0);
    scale.memory.status.capacityMarked = true;
    r = Ask(scale, 14, 3, {0xFF, 0x0F});
    EXPECT_EQ(ReplyByte(r, 9), 0xAB);
    // The capacity travels high byte first, unlike the argument in the frame header.
    EXPECT_EQ(ReplyByte(r, 10), 0x12);
    EXPECT_EQ(ReplyByte(r, 11), 0x34);
    EXPECT_EQ(ReplyByte(r, 29), '{') << "the weight text too";
    // A value of its own in the default block shows which block answered.
    scale.memory.defaultBlock[9] = 0x77;
    EXPECT_EQ(ReplyByte(Ask(scale, 14, 3), 9), 0x77) << "other block reads are no status request";
    EXPECT_NE(ReplyByte(Ask(scale, 14, 3, {0xFF, 0x0F, 0x80}), 9), 0xAB) << "nor block 4095 of the PLU area";
}

TEST(SimMessages, WritesClearsAndWhatTheHostReadsBack) {
    sim::ScaleSim scale;
    std::vector<uint8_t> image(256, 0);
    image[7] = 'Q';
    // Writing counts messages from 1 and reading from 0: number 3 written here is index 2 in the
    // bitmap and in the read with command 114 below.
    EXPECT_EQ(Ask(scale, 98, 3, image).kind, sim::Reply::Ack);
    EXPECT_EQ(Ask(scale, 98, 0, image).kind, sim::Reply::Refuse) << "message numbers start at 1";
    ASSERT_TRUE(scale.memory.messages.PutLong(9, std::string(300, 'z')));
    const sim::Reply block = Ask(scale, 120, 0);
    // One bit per message, highest bit first: index 2 is 0x80 >> 2 = 0x20 in byte 0, index 9 is
    // 0x80 >> 1 = 0x40 in byte 1.
    EXPECT_EQ(ReplyByte(block, 0), 0x20);  // index 2
    EXPECT_EQ(ReplyByte(block, 1), 0x40);  // index 9
    EXPECT_EQ(ReplyByte(Ask(scale, 114, 2), 7), 'Q');
    const sim::Reply header = Ask(scale, 114, 9);
    EXPECT_EQ(ReplyByte(header, 0), 0);
    EXPECT_EQ(ReplyByte(header, 1), 0);
    EXPECT_GT(ReplyByte(header, 2), ReplyByte(header, 3));
    // The header of a long message names its first text frame, low byte first; the text itself is
    // fetched from there with command 122.
    const auto first = static_cast<uint16_t>(ReplyByte(header, 4) | (ReplyByte(header, 5) << 8));
    const sim::Reply start = Ask(scale, 122, first);
    // The first frame opens with the text length, low byte first: 300 is 0x012C, so 0x2C and then
    // 0x01. Text starts at byte 6, which leaves room for 250 of the 256 payload bytes.
    EXPECT_EQ(ReplyByte(start, 0), 300 & 0xFF);
    EXPECT_EQ(ReplyByte(start, 1), 300 >> 8);
    EXPECT_EQ(ReplyByte(start, 6), 'z');
    const sim::Reply second = Ask(scale, 122, static_cast<uint16_t>(first + 1));
    // The second frame has no length in front: the remaining 50 characters fill bytes 0 to 49, and
    // byte 50 is zero.
    EXPECT_EQ(ReplyByte(second, 49), 'z');
    EXPECT_EQ(ReplyByte(second, 50), 0);
    EXPECT_EQ(ReplyByte(Ask(scale, 122, static_cast<uint16_t>(first + 2)), 0), 0xFF) << "no such frame";
    EXPECT_EQ(Ask(scale, 114, 5).kind, sim::Reply::Refuse) << "no such message";

    EXPECT_EQ(Ask(scale, 14, 4, {0x01, 0x02, 0x03}).kind, sim::Reply::Refuse) << "not the message clear";
    // The refused request must leave the stored image in place.
    EXPECT_EQ(scale.memory.messages.images.size(), 1u);
    // The accepted clear removes both kinds, the image at index 2 and the frames of the long
    // message.
    EXPECT_EQ(Ask(scale, 14, 4, {0x30, 0x03, 0xF4, 0x03, 0x00}).kind, sim::Reply::Ack);
    EXPECT_EQ(ReplyByte(Ask(scale, 120, 0), 0), 0);
    EXPECT_TRUE(scale.memory.messages.frames.empty());
}

TEST(SimMessages, LoadsMessagesFromJson) {
    sim::ScaleSim scale;
    const std::string json = R"([{"Number": 1, "MsgText": "short"},
        {"Number": 2, "MsgText": "kept long", "Long": true},
        {"Number": 3, "MsgText": ")" +
                             std::string(400, 'x') + R"("}])";
    EXPECT_EQ(scale.memory.messages.LoadJson(json), 3);
    // Number counts from 1 and the stores from 0, so message 1 is found under key 0.
    EXPECT_EQ(scale.memory.messages.images.count(0), 1u);
    EXPECT_EQ(scale.memory.messages.longMessages.count(1), 1u);
    EXPECT_EQ(scale.memory.messages.longMessages.count(2), 1u) << "too long for an image";
    for (const char* bad : {"{}", "not json", R"([{"Number": 0, "MsgText": "x"}])"}) {
        EXPECT_EQ(scale.memory.messages.LoadJson(bad), -1) << bad;
    }
}

}  // namespace
}  // namespace kalto
