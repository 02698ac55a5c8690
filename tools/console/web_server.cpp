/*
 * Parses the listen address, refuses TLS settings that do not fit it, and runs an HTTP or HTTPS
 * server until told to stop. Serve checks the options, makes a first user if there is none, sets
 * up handlers and routes, binds and announces the address. It then serves on a second thread while
 * the calling thread polls hooks.stop, for which SignalStop can be the source. The WebDoor is made
 * beforehand and has to outlive Serve. AddUser works on the users file without a server.
 */
#include "tools/console/web_server.hpp"

#include <pthread.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace kalto::console {

bool IsLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

// A false return may already have changed the address, so the caller should not go on with `o`.
bool ParseListen(const std::string& text, ListenOptions& o) {
    std::string host = text, port;
    // [::1]:9000 gives ::1 and 9000. Without brackets, a text with several colons, such as ::1, is
    // taken whole as the host, because its last colon need not start a port.
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            port = text.substr(close + 2);
        }
    } else if (const auto colon = text.rfind(':'); colon != std::string::npos && text.find(':') == colon) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty()) return false;
    o.address = host;
    // Without a port, the one already in `o` stays.
    if (port.empty()) return true;
    try {
        std::size_t used = 0;
        const int n = std::stoi(port, &used);
        // `used` catches trailing text: for 80x stoi stops after 2 of 3 characters. 0 is accepted
        // and lets Serve take a free port.
        if (used != port.size() || n < 0 || n > 65535) return false;
        o.port = n;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

WebDoor::WebDoor(const ListenOptions& o)
    : audit((std::filesystem::create_directories(o.dataFolder), o.InData(o.auditFile, "audit.log"))),
      users(o.InData(o.usersFile, "users")),
      guard(std::make_unique<HttpGuard>(sessions, audit, !o.tlsCert.empty())) {}

// An empty text means that the options can be used.
std::string ListenProblem(const std::string& tool, const ListenOptions& options) {
    const bool tls = !options.tlsCert.empty() || !options.tlsKey.empty();
    if (tls && (options.tlsCert.empty() || options.tlsKey.empty()))
        return tool + ": TLS needs both --tls-cert and --tls-key";
    if (!tls && !IsLoopback(options.address))
        return tool + ": " + options.address +
               " is beyond this computer: give --tls-cert and --tls-key, or listen on 127.0.0.1";
    return "";
}

int Serve(const std::string& tool, const ListenOptions& options, WebDoor& door, std::ostream& out, std::ostream& err,
          const ServeHooks& hooks) {
    if (const std::string problem = ListenProblem(tool, options); !problem.empty()) {
        err << problem << "\n";
        return 2;
    }
    // ListenProblem has refused a certificate without a key and the reverse, so testing one is
    // enough.
    const bool tls = !options.tlsCert.empty();
    if (door.users.Empty()) {
        // No built-in password: the first user gets a random one, shown once.
        const std::string password = RandomPassword();
        // Saved before it is shown, so the password printed is one that works; Put throws if the
        // file cannot be written.
        door.users.Put("admin", Role::Engineer, password);
        out << "made the first user: admin (engineer), password " << password << " (kept hashed in " << door.users.Path()
            << ")\n";
    }
    std::unique_ptr<httplib::Server> server;
    if (tls) {
        server = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
        // A certificate or key that cannot be loaded does not make the constructor throw, so the
        // server has to be asked.
        if (!static_cast<httplib::SSLServer&>(*server).is_valid()) {
            err << tool << ": cannot use the certificate " << options.tlsCert << " with the key " << options.tlsKey << "\n";
            return 8;
        }
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // Event streams hold a thread each while open: room for several pages beside the requests.
    server->new_task_queue = [] { return new httplib::ThreadPool(ServerThreads); };
    server->set_payload_max_length(options.maxUpload);
    server->set_post_routing_handler(
        [](const httplib::Request&, httplib::Response& response) { AddSecurityHeaders(response); });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr e) {
        // Stays when what was thrown is not a std::exception.
        std::string what = "internal error";
        try {
            if (e) std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            what = ex.what();
        } catch (...) {
        }
        SendError(response, 500, what);
        AddSecurityHeaders(response);
    });
    server->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // An error text that a route has already written goes out unchanged.
        if (response.body.empty()) {
            SendError(response, response.status, response.status == 413 ? "the upload is too large" : "not found");
        }
    });
    // httplib tries handlers in the order they were added, so these come before the caller's
    // routes.
    AddAuthRoutes(*server, door);
    hooks.routes(*server);

    // Bound before the address is announced, so that for port 0 the message carries the port the
    // system chose.
    int port = options.port;
    if (port == 0) {
        port = server->bind_to_any_port(options.address);
    } else if (!server->bind_to_port(options.address, port)) {
        port = -1;
    }
    if (port <= 0) {
        err << tool << ": cannot listen on " << options.address << ":" << options.port << "\n";
        return 8;
    }
    // An IPv6 address needs brackets in a URL: ::1 becomes [::1].
    const std::string host = options.address.find(':') != std::string::npos ? "[" + options.address + "]" : options.address;
    out << "listening on " << (tls ? "https://" : "http://") << host << ":" << port << "/\n";
    out.flush();
    if (hooks.started) hooks.started();
    std::thread serving([&] { server->listen_after_bind(); });
    // The loop has no pause of its own, so stop() has to wait a little, as SignalStop::Stopped
    // does, or it would spin.
    while (!hooks.stop()) {
    }
    // Runs while the server is still up: the place to end open event streams, whose handlers hold
    // threads that the join below waits for.
    if (hooks.stopping) hooks.stopping();
    server->stop();
    serving.join();
    return 0;
}

struct SignalStop::Masks {
    sigset_t set{}, old{};
};

// sigtimedwait needs the signals blocked, and threads inherit the mask of the one that starts
// them. Made after other threads, this would leave them open to SIGINT's default action, which
// ends the process.
SignalStop::SignalStop() : masks(std::make_unique<Masks>()) {
    sigemptyset(&masks->set);
    sigaddset(&masks->set, SIGINT);
    sigaddset(&masks->set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &masks->set, &masks->old);
}

// Restores the calling thread's mask, so it belongs on the thread that made the object.
SignalStop::~SignalStop() { pthread_sigmask(SIG_SETMASK, &masks->old, nullptr); }

// Waits up to 0.2 s. A timeout gives -1 and so false. A signal is used up by the call that reports
// it, so the next call can return false again.
bool SignalStop::Stopped() {
    const timespec fifth{0, 200 * 1000 * 1000};
    return sigtimedwait(&masks->set, nullptr, &fifth) > 0;
}

int AddUser(const std::string& tool, const std::string& usersPath, const std::string& name, const std::string& role,
            std::istream& in, std::ostream& out, std::ostream& err) {
    const auto r = RoleFromName(role);
    if (!r) {
        err << tool << " add-user: --role is viewer, manager or engineer\n";
        return 2;
    }
    std::string password;
    // No input leaves the password empty, which Put refuses as too short. A line ending in CR LF
    // would otherwise make the CR part of the password.
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    try {
        const auto folder = std::filesystem::path(usersPath).parent_path();
        // A bare file name has no parent folder to make.
        if (!folder.empty()) std::filesystem::create_directories(folder);
        UserStore users(usersPath);
        users.Put(name, *r, password);
        out << "user " << name << " (" << role << ") kept in " << users.Path() << "\n";
    } catch (const std::exception& e) {
        err << tool << " add-user: " << e.what() << "\n";
        return 3;
    }
    return 0;
}

}  // namespace kalto::console
