#include "tools/console/console_server.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <thread>

namespace kalto::console {
namespace {

std::vector<cli::FleetEntry> ScalesOf(const ConsoleOptions& o, std::vector<std::unique_ptr<cli::EmbeddedScale>>& simulated) {
    std::vector<cli::FleetEntry> entries;
    if (!o.scalesFile.empty()) entries = cli::ReadFleetFile(o.scalesFile);
    for (int i = 0; i < o.simulators; ++i) {
        simulated.push_back(std::make_unique<cli::EmbeddedScale>());
        cli::FleetEntry e;
        e.target.kind = cli::TargetSpec::Udp;
        e.target.host = "127.0.0.1";
        e.target.port = simulated.back()->Local().port;
        entries.push_back(e);
    }
    if (entries.empty()) throw cli::CliError(cli::Exit::Usage, "no scales: give --scales FILE or --sim N");
    return entries;
}

std::string InData(const ConsoleOptions& o, const std::string& given, const std::string& name) {
    return given.empty() ? o.dataFolder + "/" + name : given;
}

}  // namespace

bool IsLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

ConsoleState::ConsoleState(const ConsoleOptions& o)
    : options(o),
      audit((std::filesystem::create_directories(o.dataFolder), InData(o, o.auditFile, "audit.log"))),
      users(InData(o, o.usersFile, "users")) {
    board = std::make_unique<ScaleBoard>(ScalesOf(o, simulated), o.settingsPath, hub);
    for (const SetKind& kind : SetKinds()) sets[kind.name] = std::make_unique<WorkingSet>(kind, o.dataFolder, o.settingsPath);
    jobs = std::make_unique<Jobs>(*board, hub);
    if (!cli::SalesJournal::Available()) throw cli::CliError(cli::Exit::LocalError, "this build of kalto keeps no sales journal");
    sales = std::make_unique<SalesStore>(InData(o, o.journalFile, "sales-journal.db"), o.settingsPath);
    guard = std::make_unique<HttpGuard>(sessions, audit, !o.tlsCert.empty());
}

WorkingSet* ConsoleState::Set(const std::string& name) {
    const auto it = sets.find(name);
    return it == sets.end() ? nullptr : it->second.get();
}

int RunConsole(const ConsoleOptions& options, std::ostream& out, std::ostream& err, const std::function<bool()>& stop) {
    const bool tls = !options.tlsCert.empty() || !options.tlsKey.empty();
    if (tls && (options.tlsCert.empty() || options.tlsKey.empty())) {
        err << "kalto serve: TLS needs both --tls-cert and --tls-key\n";
        return 2;
    }
    if (!tls && !IsLoopback(options.address)) {
        err << "kalto serve: " << options.address
            << " is beyond this computer: give --tls-cert and --tls-key, or listen on 127.0.0.1\n";
        return 2;
    }
    std::unique_ptr<ConsoleState> state;
    try {
        state = std::make_unique<ConsoleState>(options);
    } catch (const cli::CliError& e) {
        err << "kalto serve: " << e.what() << "\n";
        return static_cast<int>(e.Code());
    } catch (const std::exception& e) {
        err << "kalto serve: " << e.what() << "\n";
        return 8;
    }
    if (state->users.Empty()) {
        // No built-in password: the first user gets a random one, shown once.
        const std::string password = RandomPassword();
        state->users.Put("admin", Role::Engineer, password);
        out << "made the first user: admin (engineer), password " << password << " (kept hashed in "
            << state->users.Path() << ")\n";
    }
    std::unique_ptr<httplib::Server> server;
    if (tls) {
        server = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
        if (!static_cast<httplib::SSLServer&>(*server).is_valid()) {
            err << "kalto serve: cannot use the certificate " << options.tlsCert << " with the key " << options.tlsKey << "\n";
            return 8;
        }
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // Event streams hold a thread each while open: room for several pages beside the requests.
    server->new_task_queue = [] { return new httplib::ThreadPool(ConsoleState::ThreadCount); };
    server->set_payload_max_length(options.maxUpload);
    server->set_post_routing_handler([](const httplib::Request&, httplib::Response& response) { AddSecurityHeaders(response); });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr e) {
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
        if (response.body.empty()) {
            SendError(response, response.status, response.status == 413 ? "the upload is too large" : "not found");
        }
    });
    AddAuthRoutes(*server, *state);
    AddScaleRoutes(*server, *state);
    AddSetRoutes(*server, *state);
    AddJobRoutes(*server, *state);
    AddSalesRoutes(*server, *state);
    AddAssetRoutes(*server);

    int port = options.port;
    if (port == 0) {
        port = server->bind_to_any_port(options.address);
    } else if (!server->bind_to_port(options.address, port)) {
        port = -1;
    }
    if (port <= 0) {
        err << "kalto serve: cannot listen on " << options.address << ":" << options.port << "\n";
        return 8;
    }
    const std::string host = options.address.find(':') != std::string::npos ? "[" + options.address + "]" : options.address;
    out << "listening on " << (tls ? "https://" : "http://") << host << ":" << port << "/\n";
    out.flush();
    state->board->StartChecking(options.checkSeconds);
    std::thread serving([&] { server->listen_after_bind(); });
    while (!stop()) {
    }
    state->hub.Close();
    server->stop();
    serving.join();
    state->board->Stop();
    state->jobs->JoinAll();
    return 0;
}

}  // namespace kalto::console
