// The one number formatter of the JSON texts: each digit rule and notation, the shortest digits
// against the standard library's own, and the decimals of steps.
#include "codec/number_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kalto {
namespace {

std::string Text(double value, SignificantDigits digits, NumberNotation notation) {
    std::string out = "[";  // appends, never replaces
    AppendNumber(value, digits, notation, out);
    return out.substr(1);
}

std::string Steps(double value, int32_t decimals) {
    std::string out;
    AppendStepDecimal(value, decimals, out);
    return out;
}

// Where the rules part: rounding to 15 digits or not, the "%g" choice of notation, the shorter
// of the two notations, and exact digits of a large whole number.
TEST(NumberText, EachRuleWritesItsOwnForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        const char* general15;
        const char* fixed15;
        const char* shortest;
    } cases[] = {
        {12.5, "12.5", "12.5", "12.5"},
        {-0.29, "-0.29", "-0.29", "-0.29"},
        {3.0, "3", "3", "3"},
        {0.1 + 0.2, "0.3", "0.3", "0.30000000000000004"},
        {1.0 / 3, "0.333333333333333", "0.333333333333333", "0.3333333333333333"},
        {1234567890123456.0, "1.23456789012346e+15", "1234567890123460", "1234567890123456"},
        {1e15, "1e+15", "1000000000000000", "1e+15"},
        {1e-4, "0.0001", "0.0001", "1e-04"},
        {0.001, "0.001", "0.001", "0.001"},  // a tie: fixed
        {1e-5, "1e-05", "0.00001", "1e-05"},
        {1e20, "1e+20", "100000000000000000000", "1e+20"},
        {1.0035585674339418e19, "1.00355856743394e+19", "10035585674339400000", "10035585674339418112"},
        {-2.5e-7, "-2.5e-07", "-0.00000025", "-2.5e-07"},
        {5e-324, "4.94065645841247e-324", nullptr, "5e-324"},
        {1e300, "1e+300", nullptr, "1e+300"},
        {-0.0, "0", "0", "0"},
        {nan, "0", "0", "0"},
        {-std::numeric_limits<double>::infinity(), "0", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.general15);
        EXPECT_EQ(Text(c.value, SignificantDigits::Fifteen, NumberNotation::General), c.general15);
        if (c.fixed15 != nullptr) EXPECT_EQ(Text(c.value, SignificantDigits::Fifteen, NumberNotation::Fixed), c.fixed15);
        EXPECT_EQ(Text(c.value, SignificantDigits::Shortest, NumberNotation::Shorter), c.shortest);
    }
    // A fixed form of a tiny value takes its room in full.
    const std::string tiny = Text(5e-324, SignificantDigits::Fifteen, NumberNotation::Fixed);
    EXPECT_EQ(tiny.size(), 2 + 323 + 15u);
    EXPECT_EQ(tiny.substr(tiny.size() - 15), "494065645841247");
}

// The shortest digits in the shorter notation are what std::to_chars writes, over values of
// every magnitude (random bit patterns, cents, quotients that need 17 digits, large whole
// numbers); each reads back as its value, and the room asked for holds it.
TEST(NumberText, ShortestDigitsAreTheStandardLibrarysAndReadBack) {
    std::mt19937_64 random(20270103);
    std::vector<double> values = {std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), 9007199254740993.0,
                                  6.0454970317933327e20, 999999999999999.5};
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(static_cast<double>(static_cast<int64_t>(random() % 100000000)) / 100.0);
        values.push_back(static_cast<double>(random() % 1000000) / static_cast<double>(1 + random() % 997));
        values.push_back(std::ldexp(static_cast<double>(random() % 100000000), static_cast<int>(random() % 40) + 30));
    }
    int mismatches = 0;
    for (const double v : values) {
        const std::string text = Text(v, SignificantDigits::Shortest, NumberNotation::Shorter);
        char expected[64];
        const bool whole = std::fabs(v) < 1e15 && std::trunc(v) == v;
        const auto end = whole ? std::to_chars(expected, expected + sizeof expected, static_cast<int64_t>(v)).ptr
                               : std::to_chars(expected, expected + sizeof expected, v).ptr;
        const NumberText number(v, SignificantDigits::Shortest);
        const bool same = text == std::string(expected, end) && std::strtod(text.c_str(), nullptr) == v &&
                          text.size() <= number.Room(NumberNotation::Shorter);
        if (!same && ++mismatches <= 5) ADD_FAILURE() << std::string(expected, end) << " written as " << text;
    }
    EXPECT_EQ(mismatches, 0) << "of " << values.size() << " values";
}

TEST(NumberText, StepsAreWrittenAsTheDecimalOfTheNearestStep) {
    struct Case {
        double value;
        int32_t decimals;
        const char* text;
    } cases[] = {
        {12.5, 2, "12.5"},    {3.0, 2, "3"},      {0.005, 3, "0.005"},
        {-0.29, 2, "-0.29"},  {1000, 0, "1000"},  {1234.5678, 2, "1234.57"},
        {0.0049, 2, "0"},     {-0.004, 2, "0"},   {28.9, 2, "28.9"},
        {0.291, 3, "0.291"},  {12.5, -3, "13"},   {0.1, 20, "0.1"},
        {1e300, 2, "1e+300"}, {9e15, 0, "9e+15"}, {8999999999999998.0, 0, "8999999999999998"},
    };
    for (const Case& c : cases) EXPECT_EQ(Steps(c.value, c.decimals), c.text) << c.value << ", " << c.decimals;

    // Every step count of every decimals up to nine reads back as its step, with no more
    // decimals than the field has and no trailing zero.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const auto decimals = static_cast<int32_t>(random() % 10);
        const auto steps = static_cast<int64_t>(random() % 2000000000) - 1000000000;
        double scale = 1;
        for (int32_t d = 0; d < decimals; ++d) scale *= 10;
        const double value = static_cast<double>(steps) / scale;
        const std::string text = Steps(value, decimals);
        const std::size_t point = text.find('.');
        const std::size_t places = point == std::string::npos ? 0 : text.size() - point - 1;
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        ASSERT_LE(places, static_cast<std::size_t>(decimals)) << text;
        ASSERT_TRUE(point == std::string::npos || text.back() != '0') << text;
    }
}

}  // namespace
}  // namespace kalto
