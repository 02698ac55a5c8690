#pragma once
// Who is logged in: a random session token (the HttpOnly cookie) to the user, role and the CSRF
// token every change must carry. Sessions end after `idleMinutes` without a request, or at logout.
// Repeated wrong passwords for a name lock that name for a while.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tools/console/users.hpp"

namespace kalto::console {

struct LoginSession {
    std::string user;
    Role role = Role::Viewer;
    std::string csrf;
    std::chrono::steady_clock::time_point lastSeen;
};

class LoginSessions {
public:
    explicit LoginSessions(int idleMinutes = 480) : idle(idleMinutes) {}

    // A new session's token.
    std::string Start(const std::string& user, Role role);
    // The session of a token, refreshed; nothing when unknown or expired.
    std::optional<LoginSession> Find(const std::string& token);
    void End(const std::string& token);

    // Wrong passwords: after MaxFailures in a row a name waits LockSeconds before the next try.
    static constexpr int MaxFailures = 5;
    static constexpr int LockSeconds = 60;
    static constexpr std::size_t MaxTracked = 10000;
    bool Locked(const std::string& user);
    void Failed(const std::string& user);
    void Succeeded(const std::string& user);

private:
    std::chrono::minutes idle;
    std::mutex mutex;
    std::map<std::string, LoginSession> sessions;
    struct Failures {
        int count = 0;
        std::chrono::steady_clock::time_point until;
    };
    std::map<std::string, Failures> failures;
};

// Whether two secrets are equal, in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace kalto::console
