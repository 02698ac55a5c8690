#pragma once
// What every web server of kalto shares (the store console, the head office's dashboard): where
// it listens (loopback unless TLS), the door (users, sessions, CSRF, roles, audit log), the
// server itself with its safety headers and error answers, the first user, the signals that
// stop it and the add-user command.
#include <httplib.h>

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "tools/console/audit_log.hpp"
#include "tools/console/http_guard.hpp"
#include "tools/console/login_sessions.hpp"
#include "tools/console/users.hpp"

namespace kalto::console {

struct ListenOptions {
    std::string address = "127.0.0.1";
    int port = 8080;              // 0: any free port (printed)
    std::string tlsCert, tlsKey;  // both, or none (then loopback only)
    std::size_t maxUpload = 8u * 1024 * 1024;
    std::string dataFolder;  // the users, the audit log and what the server keeps
    std::string usersFile;   // default: DATA/users
    std::string auditFile;   // default: DATA/audit.log
    // A file of the data folder unless one was given.
    std::string InData(const std::string& given, const std::string& name) const {
        return given.empty() ? dataFolder + "/" + name : given;
    }
};

// Requests each have a thread of these (event streams hold one while open).
constexpr int ServerThreads = 32;

// Whether an address is of the loopback range (127.0.0.0/8, ::1, localhost).
bool IsLoopback(const std::string& address);
// "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:8443", or an address alone (the port stays).
bool ParseListen(const std::string& text, ListenOptions& o);

// The users, their sessions, the guard of every route and the audit log of one server.
struct WebDoor {
    AuditLog audit;
    UserStore users;
    LoginSessions sessions;
    std::unique_ptr<HttpGuard> guard;
    // Makes the data folder when it is missing.
    explicit WebDoor(const ListenOptions& o);
};

// POST /api/login, /api/logout, GET /api/session, /api/audit.
void AddAuthRoutes(httplib::Server& server, WebDoor& door);
// `index` at /, every other built-in file at /assets/NAME.
void AddAssetRoutes(httplib::Server& server, const std::string& index);

struct ServeHooks {
    std::function<void(httplib::Server&)> routes;
    std::function<void()> started;   // once it accepts (after "listening on")
    std::function<void()> stopping;  // before the server stops (streams closed ...)
    std::function<bool()> stop;      // true once it should stop (it waits a moment itself)
};

// The listen rules, the first user (a random password, printed once: none is built in), the
// server with its headers and error answers; serves until hooks.stop(). `tool` names it in
// errors ("kalto serve"). Answers the tool's exit code.
int Serve(const std::string& tool, const ListenOptions& options, WebDoor& door, std::ostream& out, std::ostream& err,
          const ServeHooks& hooks);
// The listen rules alone: an error line for `err` (and exit code 2), or empty.
std::string ListenProblem(const std::string& tool, const ListenOptions& options);

// Blocks SIGINT and SIGTERM for the threads started after it; Stopped waits up to a fifth of
// a second for one of them.
class SignalStop {
public:
    SignalStop();
    ~SignalStop();
    bool Stopped();

private:
    struct Masks;
    std::unique_ptr<Masks> masks;
};

// `TOOL add-user NAME --role ROLE`: the password on the first line of `in`.
int AddUser(const std::string& tool, const std::string& usersPath, const std::string& name, const std::string& role,
            std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kalto::console
