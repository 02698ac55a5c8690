/*
 * Turns each change into one JSON line, appended to the file when there is a path, and keeps the
 * same entry newest first in memory, with one mutex over both so that the file and the list hold
 * the changes in the same order.
 */
#include "tools/console/audit_log.hpp"

#include <ctime>
#include <fstream>

namespace kalto::console {
namespace {
constexpr std::size_t KeptInMemory = 1000;
}

std::string UtcText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

std::string UtcNow() { return UtcText("%Y-%m-%dT%H:%M:%SZ"); }

AuditLog::AuditLog(std::string p) : path(std::move(p)) {}

void AuditLog::Record(const std::string& user, const std::string& action, const std::string& detail, bool ok) {
    nlohmann::json entry = {{"time", UtcNow()}, {"user", user}, {"action", action}, {"detail", detail}, {"ok", ok}};
    // Texts from requests may hold anything: dump() escapes them, and invalid UTF-8 is replaced.
    const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard<std::mutex> lock(mutex);
    if (!path.empty()) {
        std::ofstream out(path, std::ios::app);
        out << line << '\n';
    }
    // Parsed back from the line rather than taken from `entry`: the kept copy then has the
    // replaced UTF-8 and can be dumped later without throwing.
    kept.push_front(nlohmann::json::parse(line));
    if (kept.size() > KeptInMemory) kept.pop_back();
}

nlohmann::json AuditLog::Latest(std::size_t n) const {
    std::lock_guard<std::mutex> lock(mutex);
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < kept.size() && i < n; ++i) out.push_back(kept[i]);
    return out;
}

}  // namespace kalto::console
