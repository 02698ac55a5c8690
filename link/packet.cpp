#include "link/packet.hpp"

#include <algorithm>

#include "link/frame.hpp"

namespace kalto {
namespace {

constexpr std::size_t GroupSize = 7;
constexpr std::size_t GroupStride = 8;
constexpr std::size_t SumLowAt = PacketSumOffset;
constexpr std::size_t SumHighAt = PacketSumOffset + 1;
constexpr std::size_t SumBitsAt = PacketSumOffset + 2;
constexpr std::size_t EndAt = 300;
constexpr std::size_t TailAt = 301;
constexpr uint8_t High = 0x80;
constexpr uint8_t Low7 = 0x7F;

constexpr std::size_t DataAt(std::size_t j) { return 1 + GroupStride * (j / GroupSize) + j % GroupSize; }
constexpr std::size_t BitsAt(std::size_t j) { return GroupStride + GroupStride * (j / GroupSize); }
constexpr uint8_t BitOf(std::size_t j) { return static_cast<uint8_t>(1u << (j % GroupSize)); }

}  // namespace

void EncodePacket(std::span<const uint8_t> frame, std::span<uint8_t> packet) {
    std::fill_n(packet.begin(), PacketSize, uint8_t{0});
    packet[0] = PacketStart;
    for (std::size_t j = 0; j < FrameSumOffset; ++j) {
        packet[DataAt(j)] = frame[j] & Low7;
        if (frame[j] & High) packet[BitsAt(j)] |= BitOf(j);
    }
    packet[SumLowAt] = frame[FrameSumOffset] & Low7;
    packet[SumHighAt] = frame[FrameSumOffset + 1] & Low7;
    if (frame[FrameSumOffset] & High) packet[SumBitsAt] |= 0x01;
    if (frame[FrameSumOffset + 1] & High) packet[SumBitsAt] |= 0x02;
    for (std::size_t i = 1; i <= SumBitsAt; ++i) packet[i] |= High;
    packet[EndAt] = PacketEnd;
    packet[TailAt] = PacketTail;
}

bool DecodePacket(std::span<const uint8_t> packet, std::span<uint8_t> frame) {
    std::fill_n(frame.begin(), FrameSize, uint8_t{0});
    for (std::size_t j = 0; j < FrameSumOffset; ++j) {
        frame[j] = static_cast<uint8_t>((packet[DataAt(j)] & Low7) | ((packet[BitsAt(j)] & BitOf(j)) ? High : 0));
    }
    frame[FrameSumOffset] = static_cast<uint8_t>((packet[SumLowAt] & Low7) | ((packet[SumBitsAt] & 0x01) ? High : 0));
    frame[FrameSumOffset + 1] =
        static_cast<uint8_t>((packet[SumHighAt] & Low7) | ((packet[SumBitsAt] & 0x02) ? High : 0));
    const uint16_t sum = FrameSum(frame);
    return frame[FrameSumOffset] != (sum & 0xFF) || frame[FrameSumOffset + 1] != (sum >> 8);
}

}  // namespace kalto
