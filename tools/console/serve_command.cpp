#include "tools/console/serve_command.hpp"

#include <pthread.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <filesystem>

#include "tools/console/console_server.hpp"
#include "tools/kalto/command_line.hpp"

namespace kalto::console {
namespace {

// "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:8443", or an address alone (port 8080).
bool ParseListen(const std::string& text, ConsoleOptions& o) {
    std::string host = text, port;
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
    if (port.empty()) return true;
    try {
        std::size_t used = 0;
        const int n = std::stoi(port, &used);
        if (used != port.size() || n < 0 || n > 65535) return false;
        o.port = n;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Blocks SIGINT and SIGTERM for the threads started after it; Stopped waits up to a fifth of
// a second for one of them.
class SignalStop {
public:
    SignalStop() {
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~SignalStop() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    bool Stopped() {
        const timespec fifth{0, 200 * 1000 * 1000};
        return sigtimedwait(&set, nullptr, &fifth) > 0;
    }

private:
    sigset_t set{}, old{};
};

}  // namespace

int RunServeCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    ConsoleOptions o;
    std::string listen = "127.0.0.1:8080";
    std::string newUser, role = "manager";
    CLI::App app(std::string("kalto serve: ") + ServeSummary, "kalto serve");
    app.allow_windows_style_options(false);
    app.get_formatter()->column_width(24);  // names and descriptions within 80 columns
    app.add_option("--listen", listen, "ADDRESS[:PORT] (default 127.0.0.1:8080); beyond\nloopback only with --tls-cert and --tls-key")
        ->type_name("ADDR");
    app.add_option("--scales", o.scalesFile, "the scales: one target a line (as kalto fleet)")->type_name("FILE");
    app.add_option("--sim", o.simulators, "N simulated scales inside kalto, to try it")
        ->check(cli::Within(0, 64))->type_name("N");
    app.add_option("--settings", o.settingsPath, "settings file: login code, price decimals ...")->type_name("FILE");
    app.add_option("--data", o.dataFolder, "kept sets, users, audit log (default kalto-console)")
        ->type_name("DIR");
    app.add_option("--users", o.usersFile, "the users file (default DIR/users)")->type_name("FILE");
    app.add_option("--audit", o.auditFile, "the audit log (default DIR/audit.log)")->type_name("FILE");
    app.add_option("--journal", o.journalFile, "the sales journal (default DIR/sales-journal.db)")->type_name("FILE");
    app.add_option("--tls-cert", o.tlsCert, "certificate (PEM) for HTTPS")->type_name("FILE");
    app.add_option("--tls-key", o.tlsKey, "its private key (PEM)")->type_name("FILE");
    app.add_option("--check-every", o.checkSeconds, "seconds between checks (default 15; 0: on demand)")
        ->check(cli::Within(0, 3600))->type_name("S");
    auto* add = app.add_subcommand("add-user", "add a user or change one (password on stdin)");
    add->add_option("name", newUser, "the user's name")->required();
    add->add_option("--role", role, "viewer, manager or engineer (default manager)");
    std::vector<std::string> words(args.begin() + 1, args.end());
    std::reverse(words.begin(), words.end());
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "kalto serve: " << e.what() << "\nRun 'kalto serve --help' for its usage.\n";
        return 2;
    }
    if (!ParseListen(listen, o)) {
        err << "kalto serve: --listen " << listen << ": give ADDRESS[:PORT], for example 127.0.0.1:8080\n";
        return 2;
    }
    if (add->parsed()) {
        const auto r = RoleFromName(role);
        if (!r) {
            err << "kalto serve add-user: --role is viewer, manager or engineer\n";
            return 2;
        }
        std::string password;
        std::getline(in, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
        try {
            std::filesystem::create_directories(o.dataFolder);
            UserStore users(o.usersFile.empty() ? o.dataFolder + "/users" : o.usersFile);
            users.Put(newUser, *r, password);
            out << "user " << newUser << " (" << role << ") kept in " << users.Path() << "\n";
        } catch (const std::exception& e) {
            err << "kalto serve add-user: " << e.what() << "\n";
            return 3;
        }
        return 0;
    }
    SignalStop stop;
    return RunConsole(o, out, err, [&stop] { return stop.Stopped(); });
}

}  // namespace kalto::console
