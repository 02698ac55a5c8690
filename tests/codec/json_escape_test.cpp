// The one escaper of the JSON texts: what each rule escapes, that the strict rule's texts read
// back as JSON strings, and the quick test of plain texts against the escaper itself.
#include "codec/json_escape.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace kalto {
namespace {

std::string Escaped(std::string_view text, JsonEscapes rules) {
    std::string out = "[";  // appends, never replaces
    AppendEscaped(text, rules, out);
    return out.substr(1);
}

TEST(JsonEscape, EachRuleEscapesItsOwnBytes) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char* quoteAndBackslash;
        const char* andZero;
        const char* andControls;
    } cases[] = {
        {"a\"b\\c", "a\\\"b\\\\c", "a\\\"b\\\\c", "a\\\"b\\\\c"},
        {"x\r\ny\tz", "x\r\ny\tz", "x\r\ny\tz", "x\\r\\ny\\tz"},
        {"a\0b"s, "a\0b", "a\\u0000b", "a\\u0000b"},
        {"\x01\x1f\x7f", "\x01\x1f\x7f", "\x01\x1f\x7f", "\\u0001\\u001f\x7f"},
        {"K\xC3\xA4se \xE2\x82\xAC", "K\xC3\xA4se \xE2\x82\xAC", "K\xC3\xA4se \xE2\x82\xAC", "K\xC3\xA4se \xE2\x82\xAC"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.andControls);
        // The raw rule keeps a zero byte: compare with the text's own length.
        const std::string raw = c.text.find('\0') != std::string::npos ? c.text : std::string(c.quoteAndBackslash);
        EXPECT_EQ(Escaped(c.text, JsonEscapes::QuoteAndBackslash), raw);
        EXPECT_EQ(Escaped(c.text, JsonEscapes::AndZero), c.andZero);
        EXPECT_EQ(Escaped(c.text, JsonEscapes::AndControls), c.andControls);
    }
}

// Random texts of the bytes that matter: the strict rule's text reads back as the same JSON
// string, every rule's text fits the room asked for, and a text is plain exactly when the rule
// leaves it as it is and it is ASCII.
TEST(JsonEscape, StrictTextsReadBackAndPlainMeansUnchanged) {
    const std::string alphabet = std::string("ab \"\\\n\r\t\x01\x1f\x7f\xC3\xA4", 13) + std::string(1, '\0');
    std::mt19937_64 random(11);
    int plain = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const std::size_t length = random() % 20;
        // Mostly letters, so that plain texts of every length come up too.
        for (std::size_t k = 0; k < length; ++k)
            text += random() % 4 != 0 ? static_cast<char>('a' + random() % 26) : alphabet[random() % alphabet.size()];
        for (const JsonEscapes rules : {JsonEscapes::QuoteAndBackslash, JsonEscapes::AndZero, JsonEscapes::AndControls}) {
            const std::string out = Escaped(text, rules);
            ASSERT_LE(out.size(), EscapedRoom(text, rules));
            bool ascii = true;
            for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            ASSERT_EQ(IsPlainAscii(text, rules), ascii && out == text) << nlohmann::json(text).dump(-1, ' ', true);
            plain += IsPlainAscii(text, rules) ? 1 : 0;
        }
        // Bytes of a character taken one by one are no UTF-8: only ASCII texts are read back.
        if (text.find_first_of("\xC3\xA4") != std::string::npos) continue;
        const auto back = nlohmann::json::parse("\"" + Escaped(text, JsonEscapes::AndControls) + "\"", nullptr, false);
        ASSERT_TRUE(back.is_string()) << Escaped(text, JsonEscapes::AndControls);
        ASSERT_EQ(back.get<std::string>(), text);
    }
    EXPECT_GT(plain, 1000);
}

}  // namespace
}  // namespace kalto
