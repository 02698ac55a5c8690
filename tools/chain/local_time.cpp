/*
 * Converts a wall-clock text in a named zone to UTC by letting mktime work under that zone.
 * LocalToUtc checks the text and the zone first and touches the process's TZ variable only after
 * that, so a refused input leaves it alone.
 */
#include "tools/chain/local_time.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace kalto::chain {

namespace {

std::string Utc(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace

std::optional<std::string> LocalToUtc(const std::string& local, const std::string& zone) {
    std::tm tm{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char sep = 0, end = 0;
    // Exactly six conversions must succeed, as the last %c matches only when something follows the
    // minutes: "2026-12-23 06:00" gives 6, "2026-12-23 06:00:30" gives 7 and is refused.
    if (std::sscanf(local.c_str(), "%4d-%2d-%2d%c%2d:%2d%c", &year, &month, &day, &sep, &hour, &minute, &end) != 6 ||
        (sep != ' ' && sep != 'T') || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    if (!zone.empty()) {
        // glibc takes an unknown zone for UTC without a word: only zones of the system's database.
        struct stat st {};
        if (zone.find("..") != std::string::npos || zone.front() == '/' ||
            ::stat(("/usr/share/zoneinfo/" + zone).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // Lets mktime decide whether summer time holds: 06:00 in Europe/Berlin is 05:00Z in December
    // and 04:00Z in July.
    tm.tm_isdst = -1;
    // mktime reads TZ: changed only for this call, under a lock, and put back.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned; `old` then only tells whether
    // TZ was set.
    const std::string saved = old ? old : "";
    if (!zone.empty()) ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
    const std::time_t t = std::mktime(&tm);
    if (!zone.empty()) {
        if (old) ::setenv("TZ", saved.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return Utc(t);
}

}  // namespace kalto::chain
