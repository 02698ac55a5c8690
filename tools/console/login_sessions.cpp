/*
 * Keeps the sessions and the counts of wrong passwords in memory, both guarded by one mutex, so a
 * restart logs everyone out and clears the locks. Start issues a token, Find checks and extends
 * it, End removes it. A login is expected to ask Locked first and then to report Failed or
 * Succeeded. Times come from the steady clock, so setting the system's clock does not affect them.
 */
#include "tools/console/login_sessions.hpp"

#include <openssl/crypto.h>

namespace kalto::console {

std::string LoginSessions::Start(const std::string& user, Role role) {
    const std::string token = RandomHex(32);
    std::lock_guard<std::mutex> lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    // Sessions whose token is never presented again would otherwise stay, as Find removes an
    // expired one only when asked for it.
    for (auto it = sessions.begin(); it != sessions.end();) {
        it = now - it->second.lastSeen > idle ? sessions.erase(it) : std::next(it);
    }
    sessions[token] = LoginSession{user, role, RandomHex(32), now};
    return token;
}

std::optional<LoginSession> LoginSessions::Find(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = sessions.find(token);
    if (it == sessions.end()) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    if (now - it->second.lastSeen > idle) {
        sessions.erase(it);
        return std::nullopt;
    }
    it->second.lastSeen = now;
    // Returns a copy, so the caller can use it after the lock is released and even after the
    // session ends.
    return it->second;
}

void LoginSessions::End(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex);
    sessions.erase(token);
}

bool LoginSessions::Locked(const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = failures.find(user);
    return it != failures.end() && it->second.count >= MaxFailures && std::chrono::steady_clock::now() < it->second.until;
}

void LoginSessions::Failed(const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex);
    // Names that are tried at random must not grow the table without end: past a bound, only
    // the locked names are kept.
    if (failures.size() >= MaxTracked) {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = failures.begin(); it != failures.end();) {
            it = (it->second.count >= MaxFailures && now < it->second.until) ? std::next(it) : failures.erase(it);
        }
    }
    Failures& f = failures[user];
    // The fifth failure sets the lock for 60 seconds; the next one recorded restarts the count at
    // 1. This does not look at the time, so Failed must not be called while the name is locked, or
    // the lock would end early.
    if (f.count >= MaxFailures) f.count = 0;  // the lock ran out: a new series
    if (++f.count >= MaxFailures) f.until = std::chrono::steady_clock::now() + std::chrono::seconds(LockSeconds);
}

void LoginSessions::Succeeded(const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex);
    failures.erase(user);
}

// The sizes must match before the bytes are compared over their full length. Two empty texts are
// not equal, so a missing CSRF header, which reads as empty, can never match.
bool SameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kalto::console
