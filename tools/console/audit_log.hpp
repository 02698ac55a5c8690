#pragma once
// Every change made through the console, one JSON line each (time, user, action, what, outcome),
// appended to a file and kept in memory for the audit page (the latest ones).
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace kalto::console {

class AuditLog {
public:
    explicit AuditLog(std::string path);
    // `ok` false records a refused or failed change too.
    void Record(const std::string& user, const std::string& action, const std::string& detail, bool ok);
    // The latest `n` entries, newest first.
    nlohmann::json Latest(std::size_t n) const;

private:
    std::string path;
    mutable std::mutex mutex;
    std::deque<nlohmann::json> kept;
};

// Now in UTC, in a strftime format.
std::string UtcText(const char* format);
// Now as "2027-01-03T00:20:00Z".
std::string UtcNow();

}  // namespace kalto::console
