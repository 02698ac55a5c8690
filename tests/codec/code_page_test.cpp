#include "platform/code_page.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kalto {
namespace {

TEST(CodePage, EveryByteValueRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::string utf8 = AnsiToUtf8(all);
    EXPECT_GT(utf8.size(), all.size());  // the bytes above 0x7F take two or more in UTF-8
    EXPECT_EQ(Utf8ToAnsi(utf8), all);
}

// The expectations below hold for ISO 8859-1 (POSIX builds) and the Western Windows code page
// the test machines run with.
TEST(CodePage, Conversions) {
    struct Case {
        std::string_view ansi;
        std::string_view utf8;
    };
    const Case cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"\xE4\xF6\xFC", "\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"", ""},
        {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
    }
}

TEST(CodePage, WhatTheHostCannotHoldBecomesAQuestionMark) {
    EXPECT_EQ(Utf8ToAnsi("A\xE4\xB8\xAD"
                         "B"),
              "A?B");  // U+4E2D
    EXPECT_EQ(Utf8ToAnsi("A\xF0\x9F\x98\x80"
                         "B"),
              "A??B");  // U+1F600, two UTF-16 units
    EXPECT_EQ(Utf8ToAnsi("A\xFF"
                         "B"),
              "A?B");  // no UTF-8 at all
}

TEST(CodePage, AppendKeepsWhatIsThere) {
    std::string out = "x";
    AppendAnsiAsUtf8("\xE4", out);
    EXPECT_EQ(out, "x\xC3\xA4");
    AppendUtf8AsAnsi("\xC3\xBC", out);
    EXPECT_EQ(out, "x\xC3\xA4\xFC");
}

}  // namespace
}  // namespace kalto
