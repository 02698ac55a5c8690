// Logging in and out, who is logged in, and the audit log.
#include "tools/console/web_server.hpp"

namespace kalto::console {

// The handlers keep a reference to state, so it must outlive the server. Login is the one route
// here outside the guard, as its caller has no session yet.
void AddAuthRoutes(httplib::Server& server, WebDoor& state) {
    server.Post("/api/login", [&state](const httplib::Request& request, httplib::Response& response) {
        // JSON only: a form of another site cannot post it without the browser asking first.
        const auto body = JsonBody(request);
        if (!body || !body->is_object() || !Member(*body, "user").is_string() || !Member(*body, "password").is_string())
            return SendError(response, 400, "log in with {\"user\": ..., \"password\": ...} as JSON");
        const std::string name = Member(*body, "user").get<std::string>();
        const std::string password = Member(*body, "password").get<std::string>();
        // Only a well-formed name is written to the audit log; other typed text is replaced by a
        // fixed phrase.
        const std::string shown = ValidUserName(name) ? name : "(not a user name)";
        // Tested before the password: while the lock holds, even the right password gets 429, and
        // the try is not counted as another failure.
        if (state.sessions.Locked(name)) {
            state.audit.Record(shown, "login", "refused: locked after wrong passwords", false);
            return SendError(response, 429, "too many wrong passwords: wait a minute");
        }
        const auto user = state.users.Find(name);
        // An unknown name and a wrong password share one branch, so both count as a failure and
        // get the same reply. The test of user must stay first, since the hash is read through it.
        if (!user || !PasswordMatches(password, user->hash)) {
            state.sessions.Failed(name);
            state.audit.Record(shown, "login", "wrong user name or password", false);
            return SendError(response, 401, "wrong user name or password");
        }
        state.sessions.Succeeded(name);
        const std::string token = state.sessions.Start(user->name, user->role);
        // Start returns just the token, so the session is looked up again for its csrf value. That
        // value goes out in the JSON, while the token travels in the cookie.
        const auto session = state.sessions.Find(token);
        response.set_header("Set-Cookie", state.guard->CookieFor(token));
        state.audit.Record(user->name, "login", "", true);
        SendJson(response, {{"user", user->name}, {"role", RoleName(user->role)}, {"csrf", session->csrf}});
    });
    server.Post("/api/logout", state.guard->Change(Role::Viewer, [&state](const httplib::Request& request,
                                                                          httplib::Response& response, const Caller& caller) {
        // The token is read from the request's own cookie, so this ends the session that sent the
        // logout; the header then replaces the cookie with one for an empty token.
        state.sessions.End(HttpGuard::TokenOf(request));
        response.set_header("Set-Cookie", state.guard->CookieFor(""));
        state.audit.Record(caller.user, "logout", "", true);
        SendJson(response, {{"ok", true}});
    }));
    server.Get("/api/session",
               state.guard->Read(Role::Viewer, [](const httplib::Request&, httplib::Response& response, const Caller& caller) {
                   // Gives the csrf value again, so a reloaded page can go on without a new login.
                   SendJson(response, {{"user", caller.user}, {"role", RoleName(caller.role)}, {"csrf", caller.csrf}});
               }));
    server.Get("/api/audit",
               state.guard->Read(Role::Manager, [&state](const httplib::Request&, httplib::Response& response,
                                                         const Caller&) { SendJson(response, state.audit.Latest(200)); }));
}

}  // namespace kalto::console
