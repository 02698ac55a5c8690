/*
 * Wraps route handlers so that they run only for a caller with a valid session and a sufficient
 * role, and offers the helpers for JSON requests and answers. Wrap takes the token from the
 * cookie, looks up the session, makes the extra checks for a change and then calls the handler
 * with the Caller. A refusal is answered through SendError and the handler is not reached.
 */
#include "tools/console/http_guard.hpp"

namespace kalto::console {

// Walks the Cookie header pair by pair. In "a=1; kalto_session=ab12" the first pair ends at 3, the
// separators are skipped up to 5, the name matches there, and the 4 characters from 19 are the
// token. An empty result means that there is no such cookie.
std::string HttpGuard::TokenOf(const httplib::Request& request) {
    const std::string cookies = request.get_header_value("Cookie");
    const std::string name = std::string(SessionCookie) + "=";
    std::size_t at = 0;
    while (at < cookies.size()) {
        while (at < cookies.size() && (cookies[at] == ' ' || cookies[at] == ';')) ++at;
        const std::size_t end = std::min(cookies.find(';', at), cookies.size());
        // The name contains no semicolon, so a match cannot reach past this pair's end and the
        // length of the token cannot go below zero.
        if (cookies.compare(at, name.size(), name) == 0) return cookies.substr(at + name.size(), end - at - name.size());
        at = end;
    }
    return "";
}

// An empty token yields Max-Age=0, which makes the browser drop the cookie. Secure is added only
// under TLS, because a browser would not send such a cookie back over plain HTTP.
std::string HttpGuard::CookieFor(const std::string& token) const {
    std::string cookie = std::string(SessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
    if (secure) cookie += "; Secure";
    if (token.empty()) cookie += "; Max-Age=0";
    return cookie;
}

httplib::Server::Handler HttpGuard::Read(Role role, Handler handler) { return Wrap(role, false, std::move(handler)); }
httplib::Server::Handler HttpGuard::Change(Role role, Handler handler) { return Wrap(role, true, std::move(handler)); }

httplib::Server::Handler HttpGuard::Wrap(Role role, bool change, Handler handler) {
    // The returned handler keeps the guard's address, so the guard must outlive the server's
    // routes. Find also refreshes the session, so even a request refused further down counts as
    // activity.
    return [this, role, change, handler](const httplib::Request& request, httplib::Response& response) {
        const auto session = sessions.Find(TokenOf(request));
        if (!session) return SendError(response, 401, "log in first");
        Caller caller{session->user, session->role, session->csrf};
        if (change) {
            if (!SameSecret(request.get_header_value("X-CSRF-Token"), session->csrf)) {
                audit.Record(caller.user, request.method + " " + request.path, "refused: no valid CSRF token", false);
                return SendError(response, 403, "the request carries no valid CSRF token: reload the page");
            }
            const std::string origin = request.get_header_value("Origin");
            const std::string host = request.get_header_value("Host");
            if (!origin.empty() && origin != "http://" + host && origin != "https://" + host) {
                audit.Record(caller.user, request.method + " " + request.path, "refused: origin " + origin, false);
                return SendError(response, 403, "the request comes from another site");
            }
        }
        // Compares the enumerators as numbers, so Role must stay ordered from the least to the
        // most powerful.
        if (static_cast<int>(caller.role) < static_cast<int>(role))
            return SendError(response, 403,
                             "this needs the " + RoleName(role) + " role; " + caller.user + " is " + RoleName(caller.role));
        handler(request, response, caller);
    };
}

void SendError(httplib::Response& response, int status, const std::string& message) {
    SendJson(response, {{"error", message}}, status);
}

// Invalid UTF-8 in a text is replaced instead of making dump throw, so a stray byte in a name or
// an error message cannot cost the whole answer.
void SendJson(httplib::Response& response, const nlohmann::json& body, int status) {
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json; charset=utf-8");
}

std::optional<nlohmann::ordered_json> JsonBody(const httplib::Request& request) {
    // A prefix test, so "application/json; charset=utf-8" passes too. Wrong type and broken JSON
    // both give nothing, and the caller cannot tell them apart.
    if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0) return std::nullopt;
    try {
        return nlohmann::ordered_json::parse(request.body);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Returns a reference, either into the object or to one shared null, so the object must outlive
// its use; do not pass a temporary and keep the result.
const nlohmann::ordered_json& Member(const nlohmann::ordered_json& object, const std::string& key) {
    static const nlohmann::ordered_json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::string TextMember(const nlohmann::ordered_json& object, const std::string& key, const std::string& otherwise) {
    const auto& m = Member(object, key);
    return m.is_string() ? m.get<std::string>() : otherwise;
}

// No conversion takes place: the number 1 or the text "true" gives the default.
bool FlagMember(const nlohmann::ordered_json& object, const std::string& key, bool otherwise) {
    const auto& m = Member(object, key);
    return m.is_boolean() ? m.get<bool>() : otherwise;
}

// The policy has no 'unsafe-inline', so scripts and styles written into a page are blocked and
// must come as files from this server. Images may also be data: URLs.
void AddSecurityHeaders(httplib::Response& response) {
    response.set_header("Content-Security-Policy",
                        "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
                        "frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("Cache-Control", "no-store");
}

}  // namespace kalto::console
