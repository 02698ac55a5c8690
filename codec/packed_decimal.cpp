/*
 * Converts two digits a step: 12345678 becomes 0x78 0x56 0x34 0x12, and reading runs from the last
 * byte down, so that each earlier pair is appended below the digits already read.
 */
#include "codec/packed_decimal.hpp"

namespace kalto {

uint8_t PackedPair(int value) {
    value %= 100;
    return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}

void PutPackedLittle(std::span<uint8_t, 4> out, uint32_t value) {
    for (uint8_t& b : out) {
        b = PackedPair(static_cast<int>(value % 100));
        value /= 100;
    }
}

uint32_t ReadPackedLittle(std::span<const uint8_t, 4> bytes) {
    uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        const uint8_t b = bytes[i];
        value = value * 100 + static_cast<uint32_t>((b >> 4) * 10 + (b & 0x0F));
    }
    return value;
}

}  // namespace kalto
