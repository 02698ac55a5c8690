#include "link/packet.hpp"

#include <algorithm>

#include "link/frame.hpp"

namespace kalto {
namespace {

constexpr uint8_t High = PacketHighBit;
constexpr uint8_t Low7 = PacketLow7;

}  // namespace

void EncodePacket(std::span<const uint8_t> frame, std::span<uint8_t> packet) {
    // Cleared first because the bits bytes are built up with OR.
    std::fill_n(packet.begin(), PacketSize, uint8_t{0});
    packet[0] = PacketStart;
    for (std::size_t j = 0; j < FrameSumOffset; ++j) {
        // Frame byte 9 = 0xC5 puts 0x45 at packet byte 11 and sets bit 2 of byte 16.
        packet[PacketDataOffset(j)] = frame[j] & Low7;
        if (frame[j] & High) packet[PacketBitsOffset(j)] |= PacketBitOf(j);
    }
    packet[PacketSumLowOffset] = frame[FrameSumOffset] & Low7;
    packet[PacketSumHighOffset] = frame[FrameSumOffset + 1] & Low7;
    if (frame[FrameSumOffset] & High) packet[PacketSumBitsOffset] |= PacketSumLowBit;
    if (frame[FrameSumOffset + 1] & High) packet[PacketSumBitsOffset] |= PacketSumHighBit;
    // Bits bytes use only bits 0 to 6, so setting bit 7 loses no data.
    for (std::size_t i = 1; i <= PacketSumBitsOffset; ++i) packet[i] |= High;
    packet[PacketEndOffset] = PacketEnd;
    packet[PacketTailOffset] = PacketTail;
}

bool DecodePacket(std::span<const uint8_t> packet, std::span<uint8_t> frame) {
    std::fill_n(frame.begin(), FrameSize, uint8_t{0});
    for (std::size_t j = 0; j < FrameSumOffset; ++j) {
        frame[j] = static_cast<uint8_t>((packet[PacketDataOffset(j)] & Low7) |
                                        ((packet[PacketBitsOffset(j)] & PacketBitOf(j)) ? High : 0));
    }
    frame[FrameSumOffset] = static_cast<uint8_t>((packet[PacketSumLowOffset] & Low7) |
                                                 ((packet[PacketSumBitsOffset] & PacketSumLowBit) ? High : 0));
    frame[FrameSumOffset + 1] = static_cast<uint8_t>((packet[PacketSumHighOffset] & Low7) |
                                                     ((packet[PacketSumBitsOffset] & PacketSumHighBit) ? High : 0));
    const uint16_t sum = FrameSum(frame);
    return frame[FrameSumOffset] != (sum & 0xFF) || frame[FrameSumOffset + 1] != (sum >> 8);
}

}  // namespace kalto
