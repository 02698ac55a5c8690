// A PluRecord as one tab-separated line.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "codec/units.hpp"
#include "records/plu_text.hpp"
#include "support/plu_samples.hpp"

namespace kalto {
namespace {

// Formats a PluRecord with FormatPluLine and compares the complete line, 21 fields joined by tabs.
// Cases start from the sample record answered here and change a few members, so a difference in
// the line comes from those members. The weight unit picks the number format of tare (field 9) and
// package weight (field 12), and the separator argument replaces the decimal point in both. The
// last test takes its expected text from the same format table the units use.
PluRecord Apple() { return test::AppleRecord(); }

TEST(PluText, Lines) {
    struct Case {
        const char* what;
        std::function<void(PluRecord&)> set;
        const char* line;
    };
    const Case cases[] = {
        {"APPLE", [](PluRecord&) {}, "0\tAPPLE\t1\t123\t0\t1250\t4\t1\t 0.500\t3\t0\t 0.000\t0\t0\t0\t0\t0\t0\t0\t\t0"},
        {"unit 10",
         [](PluRecord& r) {
             // The unit is printed in hex, so 10 becomes A; with three decimals the weight fills
             // six places as " 1.250".
             r.WeightUnit = 10;
             r.PackageWeight = 1.25;
         },
         "0\tAPPLE\t1\t123\t0\t1250\tA\t1\t 0.500\t3\t0\t 1.250\t0\t0\t0\t0\t0\t0\t0\t\t0"},
        {"unit 5",
         [](PluRecord& r) {
             r.WeightUnit = 5;
             // 12.25 lies exactly between two one-decimal values, and the even one, 12.2, is
             // printed.
             r.Tare = 12.25;
         },
         "0\tAPPLE\t1\t123\t0\t1250\t5\t1\t  12.2\t3\t0\t   0.0\t0\t0\t0\t0\t0\t0\t0\t\t0"},
        {"unit 0 rounds to whole units",
         [](PluRecord& r) {
             r.WeightUnit = 0;
             // Halves go to the even neighbour here too: 2.5 prints as 2 and 3.5 as 4.
             r.Tare = 2.5;
             r.PackageWeight = 3.5;
         },
         "0\tAPPLE\t1\t123\t0\t1250\t0\t1\t     2\t3\t0\t     4\t0\t0\t0\t0\t0\t0\t0\t\t0"},
        {"unit 13 has no decimals",
         [](PluRecord& r) {
             r.WeightUnit = 13;
             r.Tare = 7.25;
         },
         "0\tAPPLE\t1\t123\t0\t1250\tD\t1\t     7\t3\t0\t     0\t0\t0\t0\t0\t0\t0\t0\t\t0"},
        {"negative unit",
         [](PluRecord& r) {
             // A negative unit prints as its 32-bit pattern and has no table row; the weights then
             // have no decimals.
             r.WeightUnit = -1;
             r.Tare = 0;
         },
         "0\tAPPLE\t1\t123\t0\t1250\tFFFFFFFF\t1\t     0\t3\t0\t     0\t0\t0\t0\t0\t0\t0\t0\t\t0"},
        {"bytes",
         [](PluRecord& r) {
             // The rebate keeps its sign, while the 0xFE members print as 254.
             r.Rebate = -2;
             r.MultiLabel = 0xFE;
             r.Message2 = 0xFE;
             r.Message1 = -300;
             r.Account = 77;
         },
         "0\tAPPLE\t1\t123\t0\t1250\t4\t1\t 0.500\t3\t0\t 0.000\t0\t-300\t254\t77\t254\t-2\t0\t\t0"},
        {"null texts",
         [](PluRecord& r) {
             // A null text gives an empty field, and its tab stays so that later fields keep their
             // places.
             r.Name = nullptr;
             r.Code = nullptr;
         },
         "0\t\t1\t\t0\t1250\t4\t1\t 0.500\t3\t0\t 0.000\t0\t0\t0\t0\t0\t0\t0\t\t0"},
        {"wide values are not cut",
         [](PluRecord& r) {
             r.Tare = 2345.6789;
             r.PackageWeight = -123456.5;
             // Written as a subtraction because 2147483648 alone does not fit a 32-bit int.
             r.LFCode = -2147483647 - 1;
         },
         "0\tAPPLE\t-2147483648\t123\t0\t1250\t4\t1\t2345.679\t3\t0\t-123456.500\t0\t0\t0\t0\t0\t0\t0\t\t0"},
        {"texts as they stand",
         [](PluRecord& r) {
             r.Name = "A\tB \xE9";
             r.Code = "12x";
         },
         "0\tA\tB \xE9\t1\t12x\t0\t1250\t4\t1\t 0.500\t3\t0\t 0.000\t0\t0\t0\t0\t0\t0\t0\t\t0"},
    };
    for (const Case& c : cases) {
        PluRecord r = Apple();
        c.set(r);
        EXPECT_EQ(FormatPluLine(r, '.'), c.line) << c.what;
    }
}

TEST(PluText, RegionalSeparator) {
    PluRecord r = Apple();
    r.PackageWeight = 1234.5;
    EXPECT_EQ(FormatPluLine(r, ','), "0\tAPPLE\t1\t123\t0\t1250\t4\t1\t 0,500\t3\t0\t1234,500\t0\t0\t0\t0\t0\t0\t0\t\t0");
}

TEST(PluText, WeightsFollowTheUnitFormatTable) {
    for (int32_t unit = 0; unit < UnitCount; ++unit) {
        for (double value : {0.0, 0.5, 1.0005, 2.25, 99999.99949, -3.75}) {
            // The texts are null here, but their tabs are still written, so counting eight tabs
            // finds the tare.
            PluRecord r{};
            r.WeightUnit = unit;
            r.Tare = value;
            char expected[64];
            std::snprintf(expected, sizeof expected, UnitFormat[static_cast<std::size_t>(unit)], value);
            const std::string line = FormatPluLine(r, '.');
            // Field 9: after the eighth tab.
            std::size_t at = 0;
            for (int tabs = 0; tabs < 8; ++tabs) at = line.find('\t', at) + 1;
            EXPECT_EQ(line.substr(at, line.find('\t', at) - at), expected) << unit << " " << value;
        }
    }
}

}  // namespace
}  // namespace kalto
