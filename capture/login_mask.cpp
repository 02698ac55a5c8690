#include "capture/login_mask.hpp"

#include "link/frame.hpp"
#include "link/packet.hpp"
#include "link/session_frames.hpp"

namespace kalto {
namespace {

constexpr uint8_t HighBit = 0x80;
constexpr uint8_t Low7 = 0x7F;
constexpr std::size_t CodeBytes = 4;
// In the packet: the code's low 7 bits at 4..7, their high bits as bits 3..6 of byte 8; the sum's
// low 7 bits at 297 and 298 and their high bits as bits 0 and 1 of byte 299.
constexpr std::size_t PacketCodeLow = 4;
constexpr std::size_t PacketGroupHigh = 8;
constexpr unsigned CodeHighShift = 3;
constexpr std::size_t PacketSumLow = 297;
constexpr std::size_t PacketSumHigh = 298;
constexpr std::size_t PacketSumBits = 299;
constexpr std::size_t PacketSumEnd = PacketSumBits + 1;

}  // namespace

bool MaskLoginCodeInFrame(std::span<uint8_t> frame) {
    if (!IsSessionFrame(frame)) return false;
    int32_t change = 0;
    for (std::size_t i = LoginCodeFrameBytes.first; i <= LoginCodeFrameBytes.last; ++i) {
        change += MaskedCodeByte - frame[i];
        frame[i] = MaskedCodeByte;
    }
    if (frame.size() >= FrameSize) {
        const auto sum = static_cast<uint16_t>(frame[FrameSumOffset] | (frame[FrameSumOffset + 1] << 8));
        const auto moved = static_cast<uint16_t>(sum + change);
        frame[FrameSumOffset] = static_cast<uint8_t>(moved);
        frame[FrameSumOffset + 1] = static_cast<uint8_t>(moved >> 8);
    }
    return true;
}

bool MaskLoginCodeInPacket(std::span<uint8_t> packet) {
    if (!IsSessionPacket(packet)) return false;
    int32_t change = 0;
    for (std::size_t i = 0; i < CodeBytes; ++i) {
        const unsigned highBit = CodeHighShift + static_cast<unsigned>(i);
        const auto original = static_cast<uint8_t>((packet[PacketCodeLow + i] & Low7) |
                                                   (((packet[PacketGroupHigh] >> highBit) & 1) << 7));
        change += MaskedCodeByte - original;
        packet[PacketCodeLow + i] = static_cast<uint8_t>(MaskedCodeByte | HighBit);
        packet[PacketGroupHigh] = static_cast<uint8_t>(packet[PacketGroupHigh] | (1u << highBit));
    }
    if (packet.size() >= PacketSumEnd) {
        const uint8_t bits = packet[PacketSumBits];
        const auto low = static_cast<uint8_t>((packet[PacketSumLow] & Low7) | ((bits & 1) << 7));
        const auto high = static_cast<uint8_t>((packet[PacketSumHigh] & Low7) | (((bits >> 1) & 1) << 7));
        const auto moved = static_cast<uint16_t>((low | (high << 8)) + change);
        const auto newLow = static_cast<uint8_t>(moved);
        const auto newHigh = static_cast<uint8_t>(moved >> 8);
        packet[PacketSumLow] = static_cast<uint8_t>((newLow & Low7) | HighBit);
        packet[PacketSumHigh] = static_cast<uint8_t>((newHigh & Low7) | HighBit);
        packet[PacketSumBits] = static_cast<uint8_t>((bits & ~0x03u) | (newLow >> 7) | ((newHigh >> 7) << 1));
    }
    return true;
}

}  // namespace kalto
