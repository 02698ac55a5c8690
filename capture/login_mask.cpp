/*
 * Overwrites the login code in place, in a plain frame or in the packed form of a serial line, and
 * corrects the sum by the difference. Both functions first ask whether the bytes are a login or
 * logout and otherwise return false with nothing changed. They gather the difference while
 * replacing the code, then add it to the sum if the bytes reach that far.
 */
#include "capture/login_mask.hpp"

#include "link/frame.hpp"
#include "link/packet.hpp"
#include "link/session_frames.hpp"

namespace kalto {
namespace {

constexpr uint8_t HighBit = PacketHighBit;
constexpr uint8_t Low7 = PacketLow7;
// The size that takes in the byte holding the sum's high bits, the one the packet's sum is tested
// by.
constexpr std::size_t PacketSumEnd = PacketSumBitsOffset + 1;

}  // namespace

bool MaskLoginCodeInFrame(std::span<uint8_t> frame) {
    if (!IsSessionFrame(frame)) return false;
    int32_t change = 0;
    for (std::size_t i = LoginCodeFrameBytes.first; i <= LoginCodeFrameBytes.last; ++i) {
        // The difference must be taken before the byte is overwritten. A byte already masked adds
        // 0, so masking twice changes nothing more.
        change += MaskedCodeByte - frame[i];
        frame[i] = MaskedCodeByte;
    }
    if (frame.size() >= FrameSize) {
        const auto sum = static_cast<uint16_t>(frame[FrameSumOffset] | (frame[FrameSumOffset + 1] << 8));
        // Code bytes 01 02 03 04 give a change of 1020 - 10 = 1010, and a sum of 0x0100 becomes
        // 0x04F2. The cast wraps at 16 bits, as the sum itself does.
        const auto moved = static_cast<uint16_t>(sum + change);
        frame[FrameSumOffset] = static_cast<uint8_t>(moved);
        frame[FrameSumOffset + 1] = static_cast<uint8_t>(moved >> 8);
    }
    return true;
}

bool MaskLoginCodeInPacket(std::span<uint8_t> packet) {
    if (!IsSessionPacket(packet)) return false;
    int32_t change = 0;
    // Each code byte: its low 7 bits in its data byte, its bit 7 in its group's bits byte.
    for (std::size_t j = LoginCodeFrameBytes.first; j <= LoginCodeFrameBytes.last; ++j) {
        const std::size_t data = PacketDataOffset(j);
        const std::size_t bits = PacketBitsOffset(j);
        const auto original = static_cast<uint8_t>((packet[data] & Low7) | ((packet[bits] & PacketBitOf(j)) ? HighBit : 0));
        change += MaskedCodeByte - original;
        packet[data] = static_cast<uint8_t>(MaskedCodeByte | HighBit);
        // The mask has bit 7 set, so the group's bit is set as well; the other bits belong to
        // neighbouring bytes and stay.
        packet[bits] = static_cast<uint8_t>(packet[bits] | PacketBitOf(j));
    }
    if (packet.size() >= PacketSumEnd) {
        const uint8_t bits = packet[PacketSumBitsOffset];
        const auto low = static_cast<uint8_t>((packet[PacketSumLowOffset] & Low7) | ((bits & PacketSumLowBit) ? HighBit : 0));
        const auto high = static_cast<uint8_t>((packet[PacketSumHighOffset] & Low7) |
                                               ((bits & PacketSumHighBit) ? HighBit : 0));
        const auto moved = static_cast<uint16_t>((low | (high << 8)) + change);
        const auto newLow = static_cast<uint8_t>(moved);
        const auto newHigh = static_cast<uint8_t>(moved >> 8);
        // Bit 7 of a sum byte travels in the bits byte, and its own place is always set: 0x04F2 is
        // stored as F2 and 84, with just PacketSumLowBit set.
        packet[PacketSumLowOffset] = static_cast<uint8_t>((newLow & Low7) | HighBit);
        packet[PacketSumHighOffset] = static_cast<uint8_t>((newHigh & Low7) | HighBit);
        const uint8_t sumBits = (newLow & HighBit ? PacketSumLowBit : 0) | (newHigh & HighBit ? PacketSumHighBit : 0);
        // Clears the two sum bits before setting them anew and keeps the rest of the byte.
        packet[PacketSumBitsOffset] = static_cast<uint8_t>((bits & ~(PacketSumLowBit | PacketSumHighBit)) | sumBits);
    }
    return true;
}

}  // namespace kalto
