#include "codec/day_count.hpp"

#include <cmath>

namespace kalto {

namespace {

constexpr int64_t MillisecondsPerDay = 86'400'000;
constexpr int32_t SecondsPerDay = 86'400;
// Days from 1 January 1970 back to 30 December 1899.
constexpr int32_t EpochOffset = 25'569;
constexpr int32_t FirstDay = -693'593;  // 1 January 1
constexpr int32_t LastDay = 2'958'465;  // 31 December 9999

// Days from 1 January 1970 (proleptic Gregorian), by whole 400-year eras.
constexpr int32_t DaysFromCivil(int32_t y, int32_t m, int32_t d) {
    // The year is taken to begin in March, so a leap day falls at its end and one formula covers
    // the month lengths; January and February join the year before. 1 January 1970 becomes year
    // 1969, dayOfYear 306, and the result is 0.
    y -= m <= 2 ? 1 : 0;
    const int32_t era = (y >= 0 ? y : y - 399) / 400;
    const int32_t yearOfEra = y - era * 400;
    const int32_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

constexpr void CivilFromDays(int32_t z, DateTimeFields& out) {
    z += 719'468;
    const int32_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const int32_t dayOfEra = z - era * 146'097;
    // Takes the leap days out of dayOfEra before dividing by 365, so the last day of a leap year
    // does not spill into the next year.
    const int32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int32_t mp = (5 * dayOfYear + 2) / 153;
    out.day = dayOfYear - (153 * mp + 2) / 5 + 1;
    out.month = mp < 10 ? mp + 3 : mp - 9;
    out.year = yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0);
}

}  // namespace

int32_t DayNumber(int32_t year, int32_t month, int32_t day) { return DaysFromCivil(year, month, day) + EpochOffset; }

std::optional<double> EncodeDayCount(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, second)) {
        return std::nullopt;
    }
    const double date = DayNumber(year, month, day);
    const double time = (hour * 3600 + minute * 60 + second) / static_cast<double>(SecondsPerDay);
    return date < 0 ? date - time : date + time;
}

DateTimeFields DecodeDayCount(double dayCount) {
    DateTimeFields fields;
    // Tested before the conversion, since llround of NaN or a huge value has no usable result.
    if (!std::isfinite(dayCount) || dayCount <= FirstDay - 1.0 || dayCount >= LastDay + 1.0) {
        return fields;
    }
    const auto milliseconds = static_cast<int64_t>(std::llround(dayCount * MillisecondsPerDay));
    const auto days = static_cast<int32_t>(milliseconds / MillisecondsPerDay);  // towards zero
    const int64_t timeOfDay = (milliseconds < 0 ? -milliseconds : milliseconds) % MillisecondsPerDay;
    // Rounding to the millisecond can carry the last instant of 31 December 9999 into the next
    // day.
    if (days < FirstDay || days > LastDay) {
        return fields;
    }
    CivilFromDays(days - EpochOffset, fields);
    const auto seconds = static_cast<int32_t>(timeOfDay / 1000);
    fields.hour = seconds / 3600;
    fields.minute = seconds / 60 % 60;
    fields.second = seconds % 60;
    return fields;
}

std::string FormatDayCount(double dayCount) {
    const DateTimeFields f = DecodeDayCount(dayCount);
    std::string text(14, '0');  // fits the small-string buffer: no allocation
    const struct {
        int32_t value;
        int width;
        std::size_t end;
    } parts[] = {{f.year, 4, 4}, {f.month, 2, 6}, {f.day, 2, 8}, {f.hour, 2, 10}, {f.minute, 2, 12}, {f.second, 2, 14}};
    for (const auto& part : parts) {
        int32_t value = part.value;
        // Writes each field from its last digit back, so month 3 comes out as 03.
        for (std::size_t i = part.end; i > part.end - static_cast<std::size_t>(part.width); --i) {
            text[i - 1] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    }
    return text;
}

}  // namespace kalto
