/*
 * Checks the 16-bit sign-magnitude codec and the rounded-up integer division against worked
 * values, then sends each value from -32767 to 32767 through a write and a read.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "codec/int_math.hpp"
#include "codec/sign_magnitude.hpp"

namespace kalto {
namespace {

// Negating this value overflows int32_t, so it tests that clamping copes with a magnitude of 2^31.
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();

TEST(SignMagnitude, WritesLowByteFirstWithBit15AsSign) {
    struct Case {
        int32_t value;
        std::array<uint8_t, 2> bytes;
        int32_t readBack;
    };
    const Case cases[] = {
        {-5, {0x05, 0x80}, -5},         {300, {0x2C, 0x01}, 300},
        {-1, {0x01, 0x80}, -1},         {32767, {0xFF, 0x7F}, 32767},
        {0, {0x00, 0x00}, 0},           {-32767, {0xFF, 0xFF}, -32767},
        {40000, {0xFF, 0x7F}, 32767},  // ours: clamped to the largest magnitude
        {-40000, {0xFF, 0xFF}, -32767}, {Int32Min, {0xFF, 0xFF}, -32767},
    };
    for (const auto& c : cases) {
        // The 0xAA filler exposes a write past two bytes; the read is handed all four and must use
        // only the first two.
        std::array<uint8_t, 4> buffer = {0xAA, 0xAA, 0xAA, 0xAA};
        WriteSignMagnitude16(c.value, std::span(buffer).first(2));
        EXPECT_EQ(buffer[0], c.bytes[0]) << c.value;
        EXPECT_EQ(buffer[1], c.bytes[1]) << c.value;
        EXPECT_EQ(buffer[2], 0xAA) << c.value;
        EXPECT_EQ(ReadSignMagnitude16(buffer), c.readBack) << c.value;
    }
}

TEST(SignMagnitude, EveryFittingValueRoundTrips) {
    for (int32_t v = -32767; v <= 32767; ++v) {
        std::array<uint8_t, 2> bytes{};
        WriteSignMagnitude16(v, bytes);
        ASSERT_EQ(ReadSignMagnitude16(bytes), v);
    }
    // Zero is written as 00 00, so the loop never produces this sign bit over magnitude 0.
    const std::array<uint8_t, 2> negativeZero = {0x00, 0x80};
    EXPECT_EQ(ReadSignMagnitude16(negativeZero), 0);
}

TEST(IntMath, CeilDiv) {
    struct Case {
        int32_t a, b, expected;
    };
    // Adding b - 1 to 2147483647 first would overflow; a zero or negative divisor yields 0.
    const Case cases[] = {{0, 8, 0}, {9, 8, 2}, {16, 8, 2},    {-3, 8, 0},
                          {1, 2, 1}, {3, 2, 2}, {258, 2, 129}, {2147483647, 2, 1073741824},
                          {5, 0, 0}, {5, -2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CeilDiv(c.a, c.b), c.expected) << c.a << "/" << c.b;
    }
}

}  // namespace
}  // namespace kalto
