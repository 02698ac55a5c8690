/*
 * Checks the writer of flat JSON objects against whole expected texts, byte for byte, including
 * the CR LF line ends and the one-space indent. Members are added in order, Finish closes the
 * object and returns a view into the writer's buffer, and Begin starts the next object in that
 * same buffer. Numbers come in two notations that carry the same value rounded to 15 significant
 * digits. Texts and keys go out as the host's bytes, with only the quotation mark, the backslash
 * and, on request, the zero byte escaped.
 */
#include "codec/json_writer.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kalto {
namespace {

// A new writer takes members at once, without Begin. The integer 4294967301 is 2^32 + 5, so a cut
// to 32 bits would show as 5. The slash stays unescaped, and no comma follows the last member.
TEST(JsonWriter, HouseLayoutAndValueForms) {
    JsonWriter writer;
    writer.AddNumber("PackageWeight", 0.5);
    writer.AddInteger("PackageType", -2);
    writer.AddBool("IsLock", true);
    writer.AddBool("Other", false);
    writer.AddInteger("LFCode", 4294967301);
    writer.AddText("Name", "A\"B\\C/D");
    EXPECT_EQ(writer.Finish(),
              "{\r\n"
              " \"PackageWeight\": 0.5,\r\n"
              " \"PackageType\": -2,\r\n"
              " \"IsLock\": true,\r\n"
              " \"Other\": false,\r\n"
              " \"LFCode\": 4294967301,\r\n"
              " \"Name\": \"A\\\"B\\\\C/D\"\r\n"
              "}");
}

TEST(JsonWriter, ObjectsWithOneMemberOrNone) {
    JsonWriter writer;
    writer.AddText("MsgText", "line 1\r\nline\t2");  // control bytes go out unchanged
    EXPECT_EQ(writer.Finish(), "{\r\n \"MsgText\": \"line 1\r\nline\t2\"\r\n}");
    // After Finish the writer must be begun again, or the next object would carry on from the
    // closed one. An object without members has no empty line between its braces.
    writer.Begin();
    EXPECT_EQ(writer.Finish(), "{\r\n}");
}

TEST(JsonWriter, ZeroCharacterEscapedOnlyWhenAsked) {
    // The length is given because a view made from the bare literal would end at the zero.
    const std::string_view text("A\0B", 3);
    JsonWriter escaped(ZeroChar::Escaped);
    escaped.AddText("Name", text);
    EXPECT_EQ(escaped.Finish(), "{\r\n \"Name\": \"A\\u0000B\"\r\n}");
    JsonWriter raw;
    raw.AddText("Name", text);
    // The 20 counts the expected bytes with the raw zero among them; without it the comparison
    // would stop after the A.
    EXPECT_EQ(raw.Finish(), std::string_view("{\r\n \"Name\": \"A\0B\"\r\n}", 20));
}

// Keys are written as texts are: a key made at run time, or a literal with a byte to escape or
// widen, takes the escaping way; both forms give the same text for the same key.
TEST(JsonWriter, KeysEscapedAndWidenedLikeTexts) {
    // This key needs both escapes and is known only at run time; the literal below needs the same
    // two, so each form is tested on the same work.
    const std::string runtimeKey = "Run\"Key\\";
    JsonWriter writer;
    writer.AddInteger(JsonKey(std::string_view(runtimeKey)), 1);
    writer.AddInteger("Lit\"Key\\", 2);
    writer.AddBool(JsonKey(std::string_view("K\xE4se")), true);
    writer.AddText("Plain", "x");
    EXPECT_EQ(writer.Finish(),
              "{\r\n \"Run\\\"Key\\\\\": 1,\r\n \"Lit\\\"Key\\\\\": 2,\r\n \"K\xE4se\": true,\r\n \"Plain\": \"x\"\r\n}");
    // The rule chosen for zero bytes in texts holds for keys as well.
    JsonWriter escaped(ZeroChar::Escaped);
    escaped.AddInteger(JsonKey(std::string_view("A\0B", 3)), 3);
    EXPECT_EQ(escaped.Finish(), "{\r\n \"A\\u0000B\": 3\r\n}");
}

// One value with its two notations: general may use an exponent, fixed writes all places out.
struct NumberCase {
    double value;
    const char* general;
    const char* fixed;
};

// JSON has no form for NaN or infinity, so both are written as 0, and negative zero loses its
// sign. 1234567890123456 has 16 digits and is rounded to 15: general gives 1.23456789012346e+15,
// fixed fills the lost place with a zero, 1234567890123460. General also changes to an exponent
// below 0.0001, as 1e-05 shows.
TEST(JsonWriter, NumberForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const NumberCase cases[] = {
        {0.5, "0.5", "0.5"},
        {12.34, "12.34", "12.34"},
        {3.0, "3", "3"},
        {12.5, "12.5", "12.5"},
        {56.78, "56.78", "56.78"},
        {0.1, "0.1", "0.1"},
        {1230.0, "1230", "1230"},
        {-12.5, "-12.5", "-12.5"},
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
        {1.0 / 3, "0.333333333333333", "0.333333333333333"},
        {2.0 / 3 * 1000, "666.666666666667", "666.666666666667"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {1234567890123456.0, "1.23456789012346e+15", "1234567890123460"},
        {1e20, "1e+20", "100000000000000000000"},
        {1e-5, "1e-05", "0.00001"},
        {-0.000123456789012345678, "-0.000123456789012346", "-0.000123456789012346"},
        {9.9999999999999999e14, "1e+15", "1000000000000000"},
        {nan, "0", "0"},
        {-inf, "0", "0"},
    };
    for (const auto& c : cases) {
        std::string general;
        AppendGeneralNumber(c.value, general);
        EXPECT_EQ(general, c.general) << c.value;
        std::string fixed;
        AppendFixedNumber(c.value, fixed);
        EXPECT_EQ(fixed, c.fixed) << c.value;
    }
}

// The writer's own digits against the C library's "%.15g" over values of every magnitude: random
// bit patterns, prices in cents, and quotients that need 16 or 17 digits to read back. The fixed
// form carries the same value in other notation.
TEST(JsonWriter, NumbersMatchFifteenDigitRoundingEverywhere) {
    // The fixed seed lets a failing value turn up again on the next run of the same build.
    std::mt19937_64 random(20241223);
    // Values at the edges: the smallest and largest doubles, the places where the notation
    // changes, and roundings that add a digit. 999999999999999.4 stays at 15 digits, while
    // 999999999999999.5 rounds up to 1e+15.
    std::vector<double> values = {
        5e-324,           std::numeric_limits<double>::max(), 0.1 + 0.2, 1e15, 1e-4, 9.999999999999995e-5, 999999999999999.4,
        999999999999999.5};
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // The C library prints NaN, infinity and negative zero in its own words, where the writer
        // gives 0, so random patterns of these are left out; the table of forms covers them.
        if (std::isfinite(v) && v != 0.0) values.push_back(v);
        values.push_back(static_cast<double>(static_cast<int64_t>(random() % 100000000)) / 100.0);
        // Adding 1 keeps the divisor from being zero.
        values.push_back(static_cast<double>(random() % 1000000) / static_cast<double>(1 + random() % 997));
    }
    int mismatches = 0;
    for (const double v : values) {
        // Ample for the general form, which stays under 25 characters. The fixed form of the
        // largest double has over 300 digits and goes into a string.
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15g", v);
        std::string general;
        AppendGeneralNumber(v, general);
        std::string fixed;
        AppendFixedNumber(v, fixed);
        // The general form must match character for character. The fixed form differs in notation,
        // so both texts are read back and the numbers compared.
        const bool same = general == expected && std::strtod(fixed.c_str(), nullptr) == std::strtod(expected, nullptr);
        // Only the first five differences are printed, but all are counted, so a broken rounding
        // does not flood the log.
        if (!same && ++mismatches <= 5) ADD_FAILURE() << expected << " written as " << general << " / " << fixed;
    }
    EXPECT_EQ(mismatches, 0) << "of " << values.size() << " values";
}

TEST(JsonWriter, DecimalPointIgnoresTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because the pointer from setlocale may no longer be valid once the locale is
    // changed.
    const std::string saved = previous != nullptr ? previous : "C";
    bool switched = false;
    // Systems name the same locale differently; the first name that is installed is used. A failed
    // call changes nothing, so the skip below has nothing to restore.
    for (const char* name : {"de_DE.UTF-8", "de_DE", "German_Germany.1252", "German"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            switched = true;
            break;
        }
    }
    if (!switched) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    JsonWriter writer;
    writer.AddNumber("UnitPrice", 12.5);
    writer.AddFixed("Weight", 1.5);
    const std::string text(writer.Finish());
    // The locale belongs to the whole process. It is put back before the comparison, so later
    // tests do not run with a decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, "{\r\n \"UnitPrice\": 12.5,\r\n \"Weight\": 1.5\r\n}");
}

TEST(JsonWriter, ReusedWriterStartsCleanInTheSameBuffer) {
    JsonWriter writer;
    writer.AddText("Name", "FIRST RECORD");
    writer.AddInteger("LFCode", 1);
    const std::string_view first = writer.Finish();
    // Only the address is kept: the characters behind the first view are overwritten once the
    // second record is written.
    const char* firstData = first.data();

    writer.Begin();
    writer.AddText("Name", "SECOND");
    writer.AddInteger("LFCode", 2);
    const std::string_view second = writer.Finish();
    EXPECT_EQ(second, "{\r\n \"Name\": \"SECOND\",\r\n \"LFCode\": 2\r\n}");
    // A zero follows the text just past the end of the view, so the data can also be used as a C
    // string.
    EXPECT_EQ(second.data()[second.size()], '\0');
    EXPECT_EQ(second.data(), firstData) << "a record no larger than the last must reuse its buffer";
}

// Every byte a host text can hold comes back unchanged inside the JSON text, only '"' and '\'
// carrying their escape.
TEST(JsonWriter, HostBytesComeBackUnchanged) {
    std::string all;
    // Starts at 1 because the zero byte has its own rule and its own test.
    for (int b = 1; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    JsonWriter writer;
    writer.AddText("Name", all);
    const std::string text(writer.Finish());
    const std::string prefix = "{\r\n \"Name\": \"";
    const std::string suffix = "\"\r\n}";
    // Checked first because the lengths are subtracted below, and an unsigned result under zero
    // would become huge.
    ASSERT_GT(text.size(), prefix.size() + suffix.size());
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    ASSERT_EQ(text.substr(text.size() - suffix.size()), suffix);
    std::string value = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        unescaped.push_back(value[i]);
    }
    EXPECT_EQ(unescaped, all);
    // 255 bytes go in and 257 come out, one more each for the quotation mark and the backslash.
    EXPECT_EQ(value.size(), all.size() + 2);  // exactly two escapes

    writer.Begin();
    // Bytes above 0x7F stay single bytes and are not turned into UTF-8 by the writer.
    writer.AddText("Name", "K\xE4se \xF6l \xFC");
    EXPECT_EQ(writer.Finish(), "{\r\n \"Name\": \"K\xE4se \xF6l \xFC\"\r\n}");
}

}  // namespace
}  // namespace kalto
