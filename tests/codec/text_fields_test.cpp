/*
 * Checks that text survives the trip into fixed-width byte fields and back. The writing tests
 * compare whole fields, so the cut at the width and the filler both count. The reading test sends
 * one field through both ways of getting its text, by trimming spaces and by zeroing them first,
 * and expects the same answer. Bytes above 0x7F and zeros inside the text are compared raw.
 */
#include "codec/text_fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalto {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(TextFields, WriteSpaceFilled) {
    struct Case {
        std::string_view text;
        std::size_t width;
        std::string_view expected;
    };
    const Case cases[] = {
        {"APPLE", 8, "APPLE   "},
        {"", 4, "    "},
        {"ABCDEFGH", 5, "ABCDE"},
        {"\xE4\xF6\xFC", 4, "\xE4\xF6\xFC "},  // bytes pass unchanged
        {std::string_view("A\0B", 3), 4, std::string_view("A\0B ", 4)},
    };
    for (const auto& c : cases) {
        // One byte more than the width, all 0xAA: an untouched last byte proves the writer stayed
        // inside its span, and a field byte it skipped would show as 0xAA.
        Bytes field(c.width + 1, 0xAA);
        WriteSpaceFilled(std::span(field).first(c.width), c.text);
        EXPECT_EQ(Bytes(field.begin(), field.end() - 1), B(c.expected)) << c.text;
        EXPECT_EQ(field.back(), 0xAA);
    }
}

TEST(TextFields, WriteTerminatedSpaceFilled) {
    struct Case {
        std::string_view text;
        std::string_view expected;  // 14 bytes
    };
    // "AB" becomes A, B, one zero and 11 spaces, 14 bytes in all. An empty text gets no zero byte,
    // only spaces.
    const Case cases[] = {
        {"AB", std::string_view("AB\0           ", 14)},
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},  // exactly the width: no zero byte
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMN"},
        {"", "              "},
    };
    for (const auto& c : cases) {
        Bytes field(14, 0xAA);
        WriteTerminatedSpaceFilled(field, c.text);
        EXPECT_EQ(field, B(c.expected)) << c.text;
    }
}

TEST(TextFields, ReadBackRemovesTrailingSpacesAndEndsAtZero) {
    struct Case {
        std::string_view field;
        std::string_view text;
        std::string_view zeroed;  // the field after TrailingSpacesToZero
    };
    const Case cases[] = {
        {"APPLE   ", "APPLE", std::string_view("APPLE\0\0\0", 8)},
        {"        ", "", std::string_view("\0\0\0\0\0\0\0\0", 8)},
        {"A B     ", "A B", std::string_view("A B\0\0\0\0\0", 8)},
        {"ABCDEFGH", "ABCDEFGH", "ABCDEFGH"},
        {std::string_view("AB \0CD  ", 8), "AB ", std::string_view("AB \0CD\0\0", 8)},
        {"\xE4\xF6\xFC     ", "\xE4\xF6\xFC", std::string_view("\xE4\xF6\xFC\0\0\0\0\0", 8)},
    };
    for (const auto& c : cases) {
        Bytes field = B(c.field);
        EXPECT_EQ(ReadSpaceFilled(field), c.text) << c.field;
        // Changes the field in place, so ReadSpaceFilled has to run before it. In "AB \0CD  " only
        // the last two spaces become zeros; the one before the zero byte belongs to the text.
        TrailingSpacesToZero(field);
        EXPECT_EQ(field, B(c.zeroed)) << c.field;
        EXPECT_EQ(TextUpToZero(field), c.text) << c.field;
    }
}

}  // namespace
}  // namespace kalto
