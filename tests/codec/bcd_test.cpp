/*
 * Checks the packed decimal conversions, two digits to a byte with the higher digit first, against
 * tables of exact bytes, numbers and texts. Writers are given a span inside a guarded buffer, so
 * both the field and its surroundings are compared. An odd digit count is rounded up to whole
 * bytes, and all nibbles of those bytes then take part. Nibbles above 9 are treated differently by
 * each reader: one takes them as 0, others let them through. The round trip test joins the integer
 * and text conversions over the same five bytes.
 */
#include "codec/bcd.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kalto {
namespace {

using Bytes = std::vector<uint8_t>;
// Both nibbles are above 9, so no decimal digits written by mistake can look like an untouched
// guard.
constexpr uint8_t Guard = 0xAA;

// A field inside a larger buffer, so a write past its end shows in the guard bytes.
struct GuardedField {
    // Byte 0 is a guard, the field starts at byte 1, and the bytes after it are guards too. A size
    // of at most 10 leaves a guard at the end.
    std::array<uint8_t, 12> buffer;
    std::size_t size;
    explicit GuardedField(std::size_t n) : size(n) { buffer.fill(Guard); }
    // The span points into this object's buffer, so the object must outlive its use; Field()
    // returns a copy instead.
    std::span<uint8_t> Span() { return std::span(buffer).subspan(1, size); }
    Bytes Field() const { return Bytes(buffer.begin() + 1, buffer.begin() + 1 + static_cast<std::ptrdiff_t>(size)); }
    bool GuardsIntact() const {
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            // For a size of 3 this checks byte 0 and bytes 4 to 11.
            if ((i == 0 || i > size) && buffer[i] != Guard) return false;
        }
        return true;
    }
};

// Five digits need 3 bytes. Zero and negative counts give 0, so a negative count cannot become a
// huge unsigned size.
TEST(Bcd, FieldSizeIsHalfTheDigitsRoundedUp) {
    const std::pair<int, std::size_t> cases[] = {{2, 1}, {5, 3},  {6, 3}, {7, 4}, {8, 4},
                                                 {9, 5}, {10, 5}, {1, 1}, {0, 0}, {-3, 0}};
    for (const auto& [digits, bytes] : cases) {
        EXPECT_EQ(BcdSize(digits), bytes) << digits;
    }
}

// Digits are placed from the low end and the front is filled with zeros. With 5 digits the field
// has 3 bytes, so six positions: 1234567 keeps 234567.
TEST(Bcd, IntToBcdWritesExactlyItsField) {
    struct Case {
        int32_t value;
        int digits;
        Bytes expected;
    };
    const Case cases[] = {
        {123456, 6, {0x12, 0x34, 0x56}},
        {1234567, 5, {0x23, 0x45, 0x67}},  // the top digit is dropped
        {7, 2, {0x07}},
        {12345678, 7, {0x12, 0x34, 0x56, 0x78}},  // 7 digits use all 8 positions
        {0, 10, {0, 0, 0, 0, 0}},
        {5678, 8, {0x00, 0x00, 0x56, 0x78}},
        {2147483647, 10, {0x21, 0x47, 0x48, 0x36, 0x47}},
        {-5, 6, {0, 0, 0}},  // ours: a negative value is stored as 0
        {-2147483647 - 1, 4, {0, 0}},
    };
    for (const auto& c : cases) {
        // The field's size comes from the expected bytes, so each row also states how many bytes
        // its digit count takes.
        GuardedField field(c.expected.size());
        IntToBcd(c.value, c.digits, field.Span());
        EXPECT_EQ(field.Field(), c.expected) << c.value << " in " << c.digits << " digits";
        EXPECT_TRUE(field.GuardsIntact()) << c.value;
    }
}

// When the span is shorter than the digit count asks for, the span wins. Writing 123456 into two
// bytes keeps the low digits 3456, while reading takes the bytes that are there, here 1234.
TEST(Bcd, ShortSpanLimitsTheField) {
    GuardedField field(2);
    IntToBcd(123456, 6, field.Span());
    EXPECT_EQ(field.Field(), (Bytes{0x34, 0x56}));
    EXPECT_TRUE(field.GuardsIntact());
    const Bytes wide = {0x12, 0x34, 0x56};
    EXPECT_EQ(BcdToInt(std::span(wide).first(2), 6), 1234);
}

// A nibble above 9 still holds its place as a 0: 12 3F FF reads as 123000, not 123. Ten digits can
// exceed 32 bits and wrap: 9999999999 - 2 x 4294967296 = 1410065407.
TEST(Bcd, BcdToIntReadsNibblesAboveNineAsZero) {
    struct Case {
        Bytes bytes;
        int digits;
        int32_t expected;
    };
    const Case cases[] = {
        {{0x12, 0x3F, 0xFF}, 6, 123000},
        {{0xFF, 0xFF, 0xFF}, 6, 0},
        {{0x99}, 2, 99},
        {{0x00, 0x00, 0x56, 0x78}, 8, 5678},
        {{0x12, 0x34, 0x56, 0x78}, 7, 12345678},
        {{0x12, 0x34, 0x56}, 5, 123456},
        {{0x00, 0x00, 0x12, 0x50, 0x00}, 9, 125000},
        {{0x99, 0x99, 0x99, 0x99, 0x99}, 10, 1410065407},       // 9999999999 mod 2^32
        {{0x21, 0x47, 0x48, 0x36, 0x48}, 10, -2147483647 - 1},  // 2147483648 wraps
        {{0x12}, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BcdToInt(c.bytes, c.digits), c.expected) << c.digits << " digits";
    }
    const Bytes three = {0x00, 0x00, 0x05};
    EXPECT_EQ(Bcd3ToInt(three), 5);
}

// A field of zeros gives an empty text, not "0", so a caller that shows it must allow for that.
// Nibbles are added to '0' unchecked: A gives 0x3A, which is ':'.
TEST(Bcd, BcdToDigitsDropsLeadingZeros) {
    struct Case {
        Bytes bytes;
        int digits;
        std::string expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 10, ""},
        {{0x00, 0x00, 0x10, 0x20, 0x30}, 10, "102030"},
        {{0x00, 0x00, 0x01, 0x23, 0x45}, 10, "12345"},
        {{0x12, 0x34, 0x56, 0x78, 0x90}, 10, "1234567890"},
        {{0x00, 0x00, 0x00, 0x00, 0xAF}, 10, ":?"},  // nibbles above 9 give 0x3A..0x3F
        {{0x01, 0x23, 0x45}, 5, "12345"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BcdToDigits(c.bytes, c.digits), c.expected);
    }
}

// Short texts are moved to the right end of the field, long ones keep their first characters. In
// the row with the zero byte the literal is split, since "\034" would be read as one octal escape,
// and its length is given so that the bytes after the zero are really passed.
TEST(Bcd, DigitsToBcdRightAlignsTheFirstDigits) {
    struct Case {
        std::string text;
        int digits;
        Bytes expected;
    };
    const Case cases[] = {
        {"", 10, {0, 0, 0, 0, 0}},
        {"0000000000", 10, {0, 0, 0, 0, 0}},
        {"12345", 10, {0x00, 0x00, 0x01, 0x23, 0x45}},
        {"123", 10, {0x00, 0x00, 0x00, 0x01, 0x23}},
        {"1234567890123", 10, {0x12, 0x34, 0x56, 0x78, 0x90}},  // characters after the 10th ignored
        {"12345", 5, {0x01, 0x23, 0x45}},
        {"1A", 2, {0x21}},  // 16 x 1 + ('A' - 0x30), not validated
        {std::string("12\0"
                     "34",
                     5),
         10,
         {0, 0, 0, 0, 0x12}},  // the text ends at its zero
    };
    for (const auto& c : cases) {
        GuardedField field(c.expected.size());
        DigitsToBcd(c.text, c.digits, field.Span());
        EXPECT_EQ(field.Field(), c.expected) << c.text;
        EXPECT_TRUE(field.GuardsIntact()) << c.text;
    }
}

// Zero passes through the empty text and still comes back as five zero bytes. The largest value
// fills all ten digits.
TEST(Bcd, DigitsAndBcdRoundTrip) {
    for (const int32_t value : {0, 1, 10, 99, 100, 12345, 999999, 1000000, 2147483647}) {
        std::array<uint8_t, 5> bytes{};
        IntToBcd(value, 10, bytes);
        const std::string digits = BcdToDigits(bytes, 10);
        EXPECT_EQ(digits, value == 0 ? "" : std::to_string(value));
        std::array<uint8_t, 5> again{};
        DigitsToBcd(digits, 10, again);
        EXPECT_EQ(again, bytes) << value;
        EXPECT_EQ(BcdToInt(again, 10), value);
    }
}

TEST(Bcd, TrimLeadingChar) {
    const std::array<std::array<std::string, 3>, 5> cases = {{
        {"0000012345", "0", "12345"},
        {"0000000000", "0", ""},
        {"", "0", ""},
        {"1000", "0", "1000"},
        {"  a b ", " ", "a b "},
    }};
    for (const auto& [text, ch, expected] : cases) {
        std::string trimmed = text;
        // Trims in place and takes a single character, hence the first one of the table's text.
        TrimLeadingChar(trimmed, ch[0]);
        EXPECT_EQ(trimmed, expected) << '"' << text << '"';
    }
}

// Computes 10 x high + low without a check, unlike BcdToInt: 0xFF gives 150 + 15 = 165 and 0x5A
// gives 50 + 10 = 60.
TEST(Bcd, BcdByteToIntTakesNibblesUnchecked) {
    const std::pair<uint8_t, int32_t> cases[] = {{0x99, 99}, {0xFF, 165}, {0x00, 0}, {0x5A, 60}, {0x12, 12}, {0x24, 24}};
    for (const auto& [byte, expected] : cases) {
        EXPECT_EQ(BcdByteToInt(byte), expected) << int{byte};
    }
}

}  // namespace
}  // namespace kalto
