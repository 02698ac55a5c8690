#pragma once
// The door every request of the console passes: the session cookie (HttpOnly, SameSite=Strict),
// the role the route needs, and for a change the CSRF token in the X-CSRF-Token header and an
// Origin (when the browser sends one) of this very server. JSON answers and errors in one form.
#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/console/audit_log.hpp"
#include "tools/console/login_sessions.hpp"

namespace kalto::console {

struct Caller {
    std::string user;
    Role role = Role::Viewer;
    std::string csrf;
};

constexpr char SessionCookie[] = "kalto_session";

class HttpGuard {
public:
    HttpGuard(LoginSessions& s, AuditLog& a, bool tls) : sessions(s), audit(a), secure(tls) {}

    using Handler = std::function<void(const httplib::Request&, httplib::Response&, const Caller&)>;
    // A route that reads (GET): a session of at least `role`.
    httplib::Server::Handler Read(Role role, Handler handler);
    // A route that changes something: also the CSRF token and the Origin.
    httplib::Server::Handler Change(Role role, Handler handler);

    // The Set-Cookie value for a new session (empty token: the cookie's removal).
    std::string CookieFor(const std::string& token) const;
    static std::string TokenOf(const httplib::Request& request);

    LoginSessions& Sessions() { return sessions; }
    AuditLog& Audit() { return audit; }

private:
    httplib::Server::Handler Wrap(Role role, bool change, Handler handler);

    LoginSessions& sessions;
    AuditLog& audit;
    bool secure;
};

// {"error": message} with the status.
void SendError(httplib::Response& response, int status, const std::string& message);
void SendJson(httplib::Response& response, const nlohmann::json& body, int status = 200);
// The body as JSON when the request says it is (Content-Type application/json); nothing otherwise.
std::optional<nlohmann::ordered_json> JsonBody(const httplib::Request& request);
// The member `key` of a JSON object, or null when it has none (never an insertion, never a fault).
const nlohmann::ordered_json& Member(const nlohmann::ordered_json& object, const std::string& key);
// A member's text or truth value, `otherwise` when it is missing or of another type.
std::string TextMember(const nlohmann::ordered_json& object, const std::string& key, const std::string& otherwise = "");
bool FlagMember(const nlohmann::ordered_json& object, const std::string& key, bool otherwise);
// The headers every answer carries: no framing, no sniffing, scripts and styles only from here.
void AddSecurityHeaders(httplib::Response& response);

}  // namespace kalto::console
