/*
 * Checks the divisor and number format of each weight unit against a table, and that lookups
 * outside it return what the caller passed in.
 */
#include "codec/units.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kalto {
namespace {

TEST(Units, TablesByWeightUnit) {
    struct Row {
        int32_t divisor;
        const char* format;
    };
    const Row rows[UnitCount] = {
        {1, "%6.0f"}, {1, "%6.0f"}, {1, "%6.0f"}, {1, "%6.0f"},    {1000, "%6.3f"}, {10, "%6.1f"},   {1000, "%6.3f"},
        {1, "%6.0f"}, {1, "%6.0f"}, {1, "%6.0f"}, {1000, "%6.3f"}, {10, "%6.1f"},   {1000, "%6.3f"},
    };
    for (int32_t u = 0; u < UnitCount; ++u) {
        EXPECT_TRUE(IsValidUnit(u));
        // No row has divisor -1, so a valid unit that wrongly took the fallback would fail here.
        EXPECT_EQ(UnitDivisorOr(u, -1), rows[u].divisor) << u;
        EXPECT_STREQ(UnitFormatOr(u, ""), rows[u].format) << u;
        // The format shows as many decimals as the divisor has zeros.
        const std::string zeros = std::to_string(rows[u].divisor).substr(1);
        // Divisor 1000 leaves "000" after its first digit, three zeros, hence "%6.3f".
        EXPECT_EQ(std::string(UnitFormat[static_cast<std::size_t>(u)]), "%6." + std::to_string(zeros.size()) + "f");
    }
}

TEST(Units, IndexOutsideTheTablesTakesTheCallersFallback) {
    for (const int32_t u : {-1, 13, 15, 255, -2147483647 - 1}) {
        EXPECT_FALSE(IsValidUnit(u)) << u;
        EXPECT_EQ(UnitDivisorOr(u, 1), 1) << u;
        // A second fallback, 1000, proves the caller's value comes back rather than a fixed 1.
        EXPECT_EQ(UnitDivisorOr(u, UnitDivisor[4]), 1000) << u;
        EXPECT_STREQ(UnitFormatOr(u, "%6.0f"), "%6.0f") << u;
    }
}

}  // namespace
}  // namespace kalto
