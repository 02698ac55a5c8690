// The packed decimal of the session frames: low pair first, tens in the high nibble.
#include "codec/packed_decimal.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kalto {
namespace {

TEST(PackedDecimal, EightDigitsLowPairFirstAndBack) {
    struct Case {
        uint32_t value;
        std::array<uint8_t, 4> bytes;
        uint32_t readBack;  // modulo 10^8
    };
    const Case cases[] = {
        {0, {0x00, 0x00, 0x00, 0x00}, 0},
        {1234, {0x34, 0x12, 0x00, 0x00}, 1234},
        {12345678, {0x78, 0x56, 0x34, 0x12}, 12345678},
        {99999999, {0x99, 0x99, 0x99, 0x99}, 99999999},
        {123456789, {0x89, 0x67, 0x45, 0x23}, 23456789},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4> out{0xEE, 0xEE, 0xEE, 0xEE};
        PutPackedLittle(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
        EXPECT_EQ(ReadPackedLittle(out), c.readBack) << c.value;
    }
    EXPECT_EQ(PackedPair(59), 0x59);
    EXPECT_EQ(PackedPair(2024), 0x24) << "the pair is taken modulo 100";
}

}  // namespace
}  // namespace kalto
