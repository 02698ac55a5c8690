#include "codec/rounding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kalto {
namespace {

// Products are formed at run time from volatile operands and stored through memory, so each
// test value is the double a record operation hands over, not a constant folded by the
// compiler nor an x87 register value with more than a double's precision.
double Product(double a, double b) {
    volatile double x = a;
    volatile double y = b;
    volatile double p = x * y;
    return p;
}

constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();

struct Case {
    const char* what;
    double x;
    int32_t expected;
};

TEST(Rounding, RoundSignedLiftsHalvesAwayFromZero) {
    ASSERT_EQ(Product(1.0005, 1000), 1000.5);  // the double the case below is about
    const Case cases[] = {
        {"1.0005 x 1000", Product(1.0005, 1000), 1001},
        {"0.0025 x 1000", Product(0.0025, 1000), 3},
        {"2.5", 2.5, 3},
        {"-2.5", -2.5, -3},
        {"0.5", 0.5, 1},
        {"1.5", 1.5, 2},
        {"-1.4", -1.4, -1},
        {"1.4999", 1.4999, 1},
        {"0", 0.0, 0},
        {"-0", -0.0, 0},
        {"12.5 x 10", Product(12.5, 10), 125},
        {"0.29 x 100", Product(0.29, 100), 29},
        {"3e9 clamps", 3e9, Int32Max},
        {"-3e9 clamps", -3e9, Int32Min},
        {"infinity clamps", std::numeric_limits<double>::infinity(), Int32Max},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundSigned(c.x), c.expected) << c.what;
    }
}

TEST(Rounding, TruncSignedLiftsJustBelowAnInteger) {
    ASSERT_LT(Product(0.29, 100), 29.0);  // 28.999999999999996
    const Case cases[] = {
        {"12.99", 12.99, 12},
        {"-12.99", -12.99, -12},
        {"-0.5", -0.5, 0},
        {"0.29 x 100", Product(0.29, 100), 29},
        {"12.35 x 100", Product(12.35, 100), 1235},
        {"-0.01 x 100", Product(-0.01, 100), -1},
        {"12.5 x 10", Product(12.5, 10), 125},
        {"0", 0.0, 0},
        {"5e9 clamps", 5e9, Int32Max},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TruncSigned(c.x), c.expected) << c.what;
    }
}

#if defined(__i386__) || defined(__x86_64__)
uint16_t ControlWord() {
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
void SetControlWord(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// 2.4999999 + 1e-7 lies just above 2.5 with a 64-bit mantissa, but is exactly 2.5 (a tie,
// which goes to 2) at the 53 bits some hosts leave the x87 unit in. The rounding must not
// depend on the host's setting, and must leave the setting as it found it.
TEST(Rounding, ResultDoesNotDependOnTheHostsX87Precision) {
    const uint16_t original = ControlWord();
    const uint16_t doublePrecision = static_cast<uint16_t>((original & ~0x0300) | 0x0200);
    const uint16_t towardZero = static_cast<uint16_t>(original | 0x0C00);

    volatile double x = 2.4999999;
    SetControlWord(doublePrecision);
    volatile long double sumAt53Bits = static_cast<long double>(x) + 1e-7L;
    SetControlWord(original);
    ASSERT_EQ(sumAt53Bits, 2.5L) << "the case must be sensitive to the precision";

    for (const uint16_t hostWord : {original, doublePrecision, towardZero}) {
        SetControlWord(hostWord);
        const int32_t rounded = RoundSigned(x);
        const int32_t negative = RoundSigned(-x);
        const uint16_t after = ControlWord();
        SetControlWord(original);
        EXPECT_EQ(rounded, 3) << std::hex << hostWord;
        EXPECT_EQ(negative, -3) << std::hex << hostWord;
        EXPECT_EQ(after, hostWord);
    }
}
#endif

}  // namespace
}  // namespace kalto
