/*
 * Computes and writes the frame's check sum.
 */
#include "link/frame.hpp"

namespace kalto {

uint16_t FrameSum(std::span<const uint8_t> frame) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < FrameSumOffset; ++i) sum += frame[i];
    // Keeps 16 bits: 259 bytes of 0xFF add up to 66045, stored as 509.
    return static_cast<uint16_t>(sum);
}

void SealFrame(std::span<uint8_t> frame) {
    const uint16_t sum = FrameSum(frame);
    frame[FrameSumOffset] = static_cast<uint8_t>(sum & 0xFF);
    frame[FrameSumOffset + 1] = static_cast<uint8_t>(sum >> 8);
}

}  // namespace kalto
