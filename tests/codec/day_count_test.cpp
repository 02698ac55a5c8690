/*
 * Checks the conversions between calendar fields and the day count, a double whose whole part
 * counts days from 30 December 1899 and whose fraction is the time of day. Encoding is tested
 * against fixed values and against input it must refuse with an empty result. Formatting must give
 * a 14-digit text even for values that name no usable date. A last walk ties DayNumber,
 * DaysInMonth, EncodeDayCount and DecodeDayCount together day by day.
 */
#include "codec/day_count.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kalto {
namespace {

TEST(DayCount, EncodeRealDatesAndTimes) {
    struct Case {
        int32_t year, month, day, hour, minute;
        double expected;
    };
    const Case cases[] = {
        {2024, 1, 1, 12, 30, 45292.520833},
        {1899, 12, 30, 0, 0, 0.0},
        {1900, 1, 1, 0, 0, 2.0},
        {1900, 3, 1, 0, 0, 61.0},  // 1900 is no leap year
        {2000, 2, 29, 6, 0, 36585.25},
        {2024, 12, 31, 23, 59, 45657.999306},
        {2165, 12, 31, 0, 0, 97156.0},
    };
    for (const auto& c : cases) {
        const auto value = EncodeDayCount(c.year, c.month, c.day, c.hour, c.minute);
        ASSERT_TRUE(value.has_value()) << c.year << "-" << c.month << "-" << c.day;
        // The expected values are rounded to six decimals, so they may be off by up to 5e-7 of a
        // day. One minute is about 0.000694, so a wrong minute still fails.
        EXPECT_NEAR(*value, c.expected, 5e-7) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(DayCount, RefusesWhatIsNoRealDateOrTime) {
    struct Case {
        int32_t year, month, day, hour, minute;
    };
    const Case cases[] = {
        {2023, 2, 29, 0, 0}, {2100, 2, 29, 0, 0}, {2024, 4, 31, 0, 0}, {2024, 0, 1, 0, 0},
        {2024, 13, 1, 0, 0}, {2024, 1, 0, 0, 0},  {2024, 1, 1, 24, 0}, {2024, 1, 1, 0, 60},
        {2024, 1, 1, -1, 0}, {2024, 1, 32, 0, 0}, {2165, 16, 5, 0, 0}, {0, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(EncodeDayCount(c.year, c.month, c.day, c.hour, c.minute).has_value())
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
    }
}

TEST(DayCount, FormatYYYYMMDDHHMMSS) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double dayCount;
        const char* expected;
    };
    // Below zero the fraction still counts forward from midnight: -1.25 is day -1, 29 December,
    // plus 0.25 of a day, so 06:00. NaN and values out of range format as day 0.
    const Case cases[] = {
        {0.0, "18991230000000"},
        {*EncodeDayCount(2024, 1, 1, 12, 30), "20240101123000"},
        {*EncodeDayCount(2024, 12, 31, 23, 59), "20241231235900"},
        {*EncodeDayCount(2000, 1, 1, 0, 1), "20000101000100"},
        {45292.999999999, "20240102000000"},  // within a millisecond of midnight
        {2.0, "19000101000000"},
        {-1.25, "18991229060000"},
        {nan, "18991230000000"},
        {1e12, "18991230000000"},  // beyond year 9999
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDayCount(c.dayCount), c.expected) << c.dayCount;
    }
}

// Walks every day the scale's two-digit years can name: each is one day after the one before,
// and formats back to its own date.
TEST(DayCount, EveryDayOfTheScalesYears) {
    int32_t expected = DayNumber(2000, 1, 1);
    EXPECT_EQ(expected, 36526);
    for (int32_t year = 2000; year <= 2165; ++year) {
        for (int32_t month = 1; month <= 12; ++month) {
            for (int32_t day = 1; day <= DaysInMonth(year, month); ++day) {
                ASSERT_EQ(DayNumber(year, month, day), expected) << year << "-" << month << "-" << day;
                // 23:59 is the minute nearest the next day, so a fraction rounded up too far would
                // show as a wrong date here.
                const DateTimeFields f = DecodeDayCount(*EncodeDayCount(year, month, day, 23, 59));
                ASSERT_EQ(f.year * 10000 + f.month * 100 + f.day, year * 10000 + month * 100 + day);
                ASSERT_EQ(f.hour * 100 + f.minute, 2359);
                ++expected;
            }
        }
    }
    // The walk takes its month lengths from DaysInMonth itself, so these leap-year answers are
    // pinned separately.
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
}

}  // namespace
}  // namespace kalto
