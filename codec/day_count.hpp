#pragma once
// Date-times as the host's records carry them: a double counting days from 30 December 1899
// (day 0) with the time of day as the fraction. 1 January 2024 12:30 is 45292.520833...
//
// Choices of ours:
// - Dates run over the Gregorian years 1 to 9999. A day count outside them (or NaN, infinity)
//   is formatted as day 0, "18991230000000", the text an unreadable time field gives anyway.
// - A day count before day 0 follows the same convention as after it: the whole part counts
//   the days (towards the past) and the magnitude of the fraction is the time of day.
// - The time is resolved to the nearest millisecond before it is split into fields, so that a
//   fraction a double holds just below a whole minute still shows that minute.
#include <cstdint>
#include <optional>
#include <string>

namespace kalto {

constexpr bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// 0 for a month outside 1..12.
constexpr int32_t DaysInMonth(int32_t year, int32_t month) {
    constexpr int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return lengths[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

constexpr bool IsValidDate(int32_t year, int32_t month, int32_t day) {
    return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

constexpr bool IsValidTime(int32_t hour, int32_t minute, int32_t second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Days from 30 December 1899 to the given date (negative before it); the date must be valid.
int32_t DayNumber(int32_t year, int32_t month, int32_t day);

// The day count of a date and time, or nothing when either is not a real one.
std::optional<double> EncodeDayCount(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                     int32_t second = 0);

struct DateTimeFields {
    int32_t year = 1899;
    int32_t month = 12;
    int32_t day = 30;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

DateTimeFields DecodeDayCount(double dayCount);

// "YYYYMMDDHHMMSS", 24-hour clock; 0 gives "18991230000000".
std::string FormatDayCount(double dayCount);

}  // namespace kalto
