#pragma once
// The command line every web server of kalto shares: --listen, --data, --users, --audit,
// --tls-cert, --tls-key, and the add-user subcommand (the password on standard input).
#include <CLI/CLI.hpp>

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/console/web_server.hpp"

namespace kalto::console {

class ServerCommand {
public:
    // tool: "kalto serve"; dataHelp: what the data folder holds.
    ServerCommand(std::string tool, const std::string& summary, const std::string& dataHelp, ListenOptions& options);
    // The server's own options go here, after the shared ones.
    CLI::App& App() { return app; }
    // args: the tool's words from its name on ("serve", ...). An exit code when the command is
    // done (its help, a mistake, add-user); nothing when the server is to run.
    std::optional<int> Parse(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

private:
    std::string tool;
    CLI::App app;
    ListenOptions& options;
    std::string listen = "127.0.0.1:8080";
    std::string newUser, role = "manager";
    CLI::App* add = nullptr;
};

}  // namespace kalto::console
