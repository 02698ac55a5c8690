// The 7-bit serial packet: exact bytes for chosen frames, and the sum check on the way back.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "link/frame.hpp"
#include "link/packet.hpp"

namespace kalto {
namespace {

// One row of the encoding table. Frame bytes it does not name are zero, and packet bytes it does
// not name go unchecked. With seal false the sum is written as given, so a row can carry one its
// data does not add up to, such as 0x80FF over zeros.
struct EncodeCase {
    const char* name;
    std::vector<std::pair<std::size_t, uint8_t>> frameBytes;  // set before sealing
    std::vector<std::pair<std::size_t, uint8_t>> expected;    // packet offset, byte
    bool seal = true;
    uint16_t sum = 0;  // used when seal is false
};

std::array<uint8_t, PacketSize> Encode(const EncodeCase& c) {
    std::array<uint8_t, FrameSize> frame{};
    for (auto [at, value] : c.frameBytes) frame[at] = value;
    if (c.seal) {
        SealFrame(frame);
    } else {
        frame[FrameSumOffset] = static_cast<uint8_t>(c.sum & 0xFF);
        frame[FrameSumOffset + 1] = static_cast<uint8_t>(c.sum >> 8);
    }
    std::array<uint8_t, PacketSize> packet;
    // 0x5A has bit 7 clear, so a byte the encoder leaves unwritten cannot pass for an encoded one,
    // which has it set.
    packet.fill(0x5A);
    EncodePacket(frame, packet);
    return packet;
}

// Seven data bytes go out with bit 7 set, then a byte holding their real top bits, the first in
// bit 0. Frame byte 258 is the last of group 36, counting from 0, so it lands at 1 + 36 * 8 + 6 =
// 295 and its top bit is bit 6 of byte 296: 0xC0. The sum follows, low byte at 297, high byte at
// 298 and their top bits at 299, so 0x80FF gives 0xFF, 0x80, 0x83.
TEST(Packet, EncodesChosenFramesToExactBytes) {
    const EncodeCase cases[] = {
        {"first byte with bit 7, sum 0x00FF", {{0, 0xFF}}, {{1, 0xFF}, {8, 0x81}, {297, 0xFF}, {298, 0x80}, {299, 0x81}}},
        {"group boundary", {{6, 0x80}, {7, 0x80}}, {{7, 0x80}, {8, 0xC0}, {9, 0x80}, {16, 0x81}}},
        {"last data byte", {{258, 0xC1}}, {{295, 0xC1}, {296, 0xC0}}},
        {"sum 0x80FF", {}, {{297, 0xFF}, {298, 0x80}, {299, 0x83}}, false, 0x80FF},
        {"control values lose nothing",
         {{1, 0x02}, {2, 0x11}, {3, 0x13}, {4, 0x55}},
         {{2, 0x82}, {3, 0x91}, {4, 0x93}, {5, 0xD5}}},
    };
    for (const EncodeCase& c : cases) {
        const auto packet = Encode(c);
        for (auto [at, value] : c.expected) {
            EXPECT_EQ(packet[at], value) << c.name << " at " << at;
        }
        EXPECT_EQ(packet[0], PacketStart) << c.name;
        EXPECT_EQ(packet[300], PacketEnd) << c.name;
        EXPECT_EQ(packet[301], PacketTail) << c.name;
    }
}

TEST(Packet, ZeroFrameIsAllHighBitsBetweenTheMarkers) {
    const auto packet = Encode({"zero", {}, {}});
    for (std::size_t i = 1; i <= 299; ++i) ASSERT_EQ(packet[i], 0x80) << i;
}

TEST(Packet, NoControlByteInsideAnyPacket) {
    // The fixed seed gives the same frames in every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::array<uint8_t, FrameSize> frame{};
        for (std::size_t i = 0; i < FrameSumOffset; ++i) frame[i] = static_cast<uint8_t>(random());
        SealFrame(frame);
        std::array<uint8_t, PacketSize> packet{};
        EncodePacket(frame, packet);
        for (std::size_t i = 1; i <= 299; ++i) ASSERT_GE(packet[i], 0x80) << "round " << round << " byte " << i;
    }
}

TEST(Packet, DecodeGivesTheFrameBackAndAnyFlippedBitSetsSumError) {
    std::mt19937 random(11);
    std::array<uint8_t, FrameSize> frame{};
    for (std::size_t i = 0; i < FrameSumOffset; ++i) frame[i] = static_cast<uint8_t>(random());
    SealFrame(frame);
    std::array<uint8_t, PacketSize> packet{};
    EncodePacket(frame, packet);

    std::array<uint8_t, FrameSize> back;
    back.fill(0xEE);
    EXPECT_FALSE(DecodePacket(packet, back));
    EXPECT_EQ(back, frame);

    // A data bit, a high-bit byte, both sum bytes and the sum's high bits.
    const std::pair<std::size_t, uint8_t> flips[] = {{1, 0x01},   {100, 0x40}, {8, 0x04},   {296, 0x40},
                                                     {297, 0x01}, {298, 0x10}, {299, 0x01}, {299, 0x02}};
    for (auto [at, bit] : flips) {
        // A fresh copy for each flip, so that one flip alone must raise the error; bit 0x04 of
        // byte 8, for example, is the top bit of frame byte 2.
        auto damaged = packet;
        damaged[at] ^= bit;
        EXPECT_TRUE(DecodePacket(damaged, back)) << "byte " << at << " bit " << int(bit);
    }
    // Bytes the decoder does not read change nothing.
    for (std::size_t at : {0u, 300u, 301u}) {
        auto changed = packet;
        changed[at] ^= 0x7F;
        EXPECT_FALSE(DecodePacket(changed, back)) << at;
        EXPECT_EQ(back, frame) << at;
    }
}

}  // namespace
}  // namespace kalto
