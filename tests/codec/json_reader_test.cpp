#include "codec/json_reader.hpp"
#include "codec/json_depth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kalto {
namespace {

// One member value with the result expected from each of the four getters, so every row pins all
// conversions of the same JSON value.
struct ConversionCase {
    const char* json;  // the member's value
    int64_t integer;
    double number;
    bool truth;
    const char* text;
};

TEST(JsonReader, MemberConversions) {
    // Integers beyond the signed range differ by form: 18446744073709551615 keeps its 64 bits and
    // reads as -1, while 1e300 clamps to INT64_MAX. A quoted text must be a number as a whole, so
    // " 7" with its leading space gives 0, and "12.5" gives a number but no integer. Truth of a
    // text or an array depends on its being non-empty, not on its content.
    const ConversionCase cases[] = {
        {"42", 42, 42.0, true, "42"},
        {"0", 0, 0.0, false, "0"},
        {"-7", -7, -7.0, true, "-7"},
        {"12.5", 12, 12.5, true, "12.5"},  // ties go to the even integer
        {"13.5", 14, 13.5, true, "13.5"},
        {"-2.5", -2, -2.5, true, "-2.5"},
        {"0.5", 0, 0.5, true, "0.5"},
        {"2.6", 3, 2.6, true, "2.6"},
        {"4294967301", 4294967301, 4294967301.0, true, "4294967301"},
        {"18446744073709551615", -1, 18446744073709551615.0, true, "18446744073709551615"},
        {"1e300", INT64_MAX, 1e300, true, "1e+300"},
        {"\"123\"", 123, 123.0, true, "123"},
        {"\"-5\"", -5, -5.0, true, "-5"},
        {"\"12.5\"", 0, 12.5, true, "12.5"},
        {"\"1e3\"", 0, 1000.0, true, "1e3"},
        {"\" 7\"", 0, 0.0, true, " 7"},
        {"\"abc\"", 0, 0.0, true, "abc"},
        {"\"inf\"", 0, 0.0, true, "inf"},
        {"\"\"", 0, 0.0, false, ""},
        {"true", 1, 1.0, true, "true"},
        {"false", 0, 0.0, false, "false"},
        {"null", 0, 0.0, false, ""},
        {"[1, 2]", 0, 0.0, true, "[1,2]"},
        {"[]", 0, 0.0, false, "[]"},
        {"{}", 0, 0.0, false, "{}"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("[{\"v\": ") + c.json + "}]";
        JsonObjectArray document;
        ASSERT_EQ(document.Parse(text), JsonReadStatus::Ok) << c.json;
        const JsonObject object = document.Element(0);
        EXPECT_EQ(object.GetInteger("v"), c.integer) << c.json;
        EXPECT_EQ(object.GetNumber("v"), c.number) << c.json;
        EXPECT_EQ(object.GetTruth("v"), c.truth) << c.json;
        EXPECT_EQ(object.GetText("v"), c.text) << c.json;
    }
}

TEST(JsonReader, KeysMatchExactlyAndMissingOnesReadAsNothing) {
    JsonObjectArray document;
    ASSERT_EQ(document.Parse(R"([{"LFCode": 5, "Name": "APPLE"}])"), JsonReadStatus::Ok);
    const JsonObject plu = document.Element(0);
    EXPECT_EQ(plu.GetInteger("LFCode"), 5);
    EXPECT_FALSE(plu.Has("lfcode"));
    EXPECT_EQ(plu.GetInteger("lfcode"), 0);
    EXPECT_EQ(plu.GetText("name"), "");
    EXPECT_EQ(plu.GetText("Code"), "");
    EXPECT_EQ(plu.GetNumber("Tare"), 0.0);
    EXPECT_FALSE(plu.GetTruth("IsLock"));

    const JsonObject beyond = document.Element(1);
    EXPECT_FALSE(beyond.Has("LFCode"));
    EXPECT_EQ(beyond.GetInteger("LFCode"), 0);
}

TEST(JsonReader, ParseStatus) {
    struct Case {
        const char* text;
        JsonReadStatus status;
        std::size_t size;
    };
    const Case cases[] = {
        {"[]", JsonReadStatus::Ok, 0},
        {"[{}, {\"a\": 1}]", JsonReadStatus::Ok, 2},
        {" \r\n[ {} ]\r\n", JsonReadStatus::Ok, 1},
        {"", JsonReadStatus::NotJson, 0},
        {"[", JsonReadStatus::NotJson, 0},
        {"[{\"a\": 1},]", JsonReadStatus::NotJson, 0},
        {"[{}] x", JsonReadStatus::NotJson, 0},
        {"[1e400]", JsonReadStatus::NotJson, 0},
        {"{\"a\": 1}", JsonReadStatus::NotAnArray, 0},
        {"5", JsonReadStatus::NotAnArray, 0},
        {"[{}, 1]", JsonReadStatus::ElementNotObject, 0},
        // A key twice in one object, at any depth; the same key in two objects is no repeat.
        {R"([{"dup": 1, "dup": 2}])", JsonReadStatus::RepeatedKey, 0},
        {R"([{"a": 1}, {"b": {"k": [], "k": []}}])", JsonReadStatus::RepeatedKey, 0},
        {R"([{"k": 1}, {"k": 1, "o": {"k": 2}}])", JsonReadStatus::Ok, 2},
        {"[[]]", JsonReadStatus::ElementNotObject, 0},
        {nullptr, JsonReadStatus::NotJson, 0},
    };
    for (const auto& c : cases) {
        JsonObjectArray document;
        ASSERT_EQ(document.Parse("[{}, {}, {}]"), JsonReadStatus::Ok);
        EXPECT_EQ(document.Parse(c.text), c.status) << (c.text ? c.text : "(null)");
        EXPECT_EQ(document.Size(), c.size) << (c.text ? c.text : "(null)");  // nothing left of the last text
    }
}

TEST(JsonDepth, CountsBracketsOutsideTextsOnly) {
    const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    const struct {
        std::string text;
        std::optional<std::size_t> tooDeepAt;
    } cases[] = {
        {"", std::nullopt},
        {nested(3), std::nullopt},
        {nested(4), 3},
        {"[{\"a\":[1]}]", std::nullopt},
        {"[{\"a\":[[1]]}]", 7},
        {"[\"[[[[[[\"]", std::nullopt},    // brackets inside a text
        {"[\"\\\"[[[[\"]", std::nullopt},  // an escaped quotation mark does not end the text
        {"[\"\\\\\",[[[[]]]]]", 8},        // an escaped backslash does
        {"]]]][[[[", 7},                   // closings that open nothing do not count down
        {"[][][][][]", std::nullopt},      // siblings are no depth
    };
    for (const auto& c : cases) EXPECT_EQ(JsonTooDeepAt(c.text, 3), c.tooDeepAt) << c.text;
    EXPECT_EQ(JsonTooDeepAt(nested(JsonDepthLimit)), std::nullopt);
    EXPECT_EQ(JsonTooDeepAt(nested(JsonDepthLimit + 1)), JsonDepthLimit);

    // The record reader refuses it (a member's text would be printed one level at a time).
    JsonObjectArray document;
    EXPECT_EQ(document.Parse("[{\"Name\":" + nested(100000) + "}]"), JsonReadStatus::NotJson);
    EXPECT_EQ(document.Parse("[{\"Name\":" + nested(JsonDepthLimit - 2) + "}]"), JsonReadStatus::Ok);
}

TEST(JsonReader, ArrayElements) {
    JsonObjectArray document;
    ASSERT_EQ(document.Parse(R"([{
        "isPrint": [true, 0, 2, "", "x", null, false, [0], {}],
        "percent": [1.5, "2.5", true, "no", 12.35],
        "value": 3
    }])"),
              JsonReadStatus::Ok);
    const JsonObject entry = document.Element(0);
    EXPECT_TRUE(entry.HasArray("isPrint"));
    EXPECT_FALSE(entry.HasArray("value"));  // there, but no array
    EXPECT_FALSE(entry.HasArray("missing"));

    const bool truths[] = {true, false, true, false, true, false, false, true, false, false, false};
    for (std::size_t k = 0; k < std::size(truths); ++k) {
        EXPECT_EQ(entry.GetArrayTruth("isPrint", k), truths[k]) << k;
    }
    const double numbers[] = {1.5, 2.5, 1.0, 0.0, 12.35, 0.0, 0.0};
    for (std::size_t k = 0; k < std::size(numbers); ++k) {
        EXPECT_EQ(entry.GetArrayNumber("percent", k), numbers[k]) << k;
    }
    EXPECT_EQ(entry.GetArrayNumber("value", 0), 0.0);
    EXPECT_FALSE(entry.GetArrayTruth("missing", 0));
}

// Texts reach the host as the bytes it sent; what JSON escapes name comes back in its code page.
// (ISO 8859-1 on POSIX builds, and the Western code page of the test machines on Windows.)
TEST(JsonReader, TextsComeBackAsHostBytes) {
    JsonObjectArray document;
    ASSERT_EQ(document.Parse("[{\"Name\": \"K\xE4se \xF6l \xFC\", \"Code\": \"\\u00e4\\\"\\\\/\\u4e2d\","
                             " \"Zero\": \"A\\u0000B\", \"\xE4\": 1}]"),
              JsonReadStatus::Ok);
    const JsonObject plu = document.Element(0);
    EXPECT_EQ(plu.GetText("Name"), "K\xE4se \xF6l \xFC");
    EXPECT_EQ(plu.GetText("Code"), "\xE4\"\\/?");
    EXPECT_EQ(plu.GetText("Zero"), std::string("A\0B", 3));  // the record code cuts at the zero
    EXPECT_EQ(plu.GetInteger("\xC3\xA4"), 1);                // keys are looked up in UTF-8
}

}  // namespace
}  // namespace kalto
