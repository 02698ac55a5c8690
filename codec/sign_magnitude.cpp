/*
 * Converts between an int32_t and a 16-bit word that keeps the sign in its top bit: -5 is 0x05
 * 0x80.
 */
#include "codec/sign_magnitude.hpp"

#include <algorithm>
#include <cstdlib>

namespace kalto {

namespace {
constexpr uint32_t SignBit = 0x8000;
}

void WriteSignMagnitude16(int32_t value, std::span<uint8_t> out) {
    // Widened first, because the magnitude of the lowest int32_t does not fit 32 signed bits.
    const int64_t magnitude = std::min<int64_t>(std::llabs(int64_t{value}), SignMagnitudeMax);
    const uint32_t word = static_cast<uint32_t>(magnitude) | (value < 0 ? SignBit : 0);
    const uint8_t bytes[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
    // A one-byte out takes the low byte alone.
    std::copy_n(bytes, std::min<std::size_t>(2, out.size()), out.begin());
}

int32_t ReadSignMagnitude16(std::span<const uint8_t> bytes) {
    if (bytes.size() < 2) {
        return 0;
    }
    const int32_t magnitude = (bytes[1] & 0x7F) * 256 + bytes[0];
    return (bytes[1] & 0x80) != 0 ? -magnitude : magnitude;
}

}  // namespace kalto
