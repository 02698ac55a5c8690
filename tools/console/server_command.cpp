/*
 * Declares the flags that servers share, parses the words, and either finishes the command itself
 * or leaves the caller to run the server. Most values land directly in the caller's options;
 * --listen is kept as text and split into address and port after parsing. Options added through
 * App() have to be in place before Parse.
 */
#include "tools/console/server_command.hpp"

#include <algorithm>

namespace kalto::console {

ServerCommand::ServerCommand(std::string t, const std::string& summary, const std::string& dataHelp, ListenOptions& o)
    : tool(std::move(t)), app(tool + ": " + summary, tool), options(o) {
    app.allow_windows_style_options(false);
    app.get_formatter()->column_width(24);  // names and descriptions within 80 columns
    app.add_option("--listen", listen,
                   "ADDRESS[:PORT] (default 127.0.0.1:8080); beyond\nloopback only with --tls-cert and --tls-key")
        ->type_name("ADDR");
    // The default shown is what the caller left in dataFolder beforehand.
    app.add_option("--data", o.dataFolder, dataHelp + " (default " + o.dataFolder + ")")->type_name("DIR");
    app.add_option("--users", o.usersFile, "the users file (default DIR/users)")->type_name("FILE");
    app.add_option("--audit", o.auditFile, "the audit log (default DIR/audit.log)")->type_name("FILE");
    app.add_option("--tls-cert", o.tlsCert, "certificate (PEM) for HTTPS")->type_name("FILE");
    app.add_option("--tls-key", o.tlsKey, "its private key (PEM)")->type_name("FILE");
    add = app.add_subcommand("add-user", "add a user or change one (password on stdin)");
    add->add_option("name", newUser, "the user's name")->required();
    add->add_option("--role", role, "viewer, manager or engineer (default manager)");
}

std::optional<int> ServerCommand::Parse(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                                        std::ostream& err) {
    // The first word names the command and is dropped, so `args` must not be empty. CLI11 takes a
    // vector back to front: serve --data d becomes d, --data.
    std::vector<std::string> words(args.begin() + 1, args.end());
    std::reverse(words.begin(), words.end());
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << tool << ": " << e.what() << "\nRun '" << tool << " --help' for its usage.\n";
        return 2;
    }
    if (!ParseListen(listen, options)) {
        err << tool << ": --listen " << listen << ": give ADDRESS[:PORT], for example 127.0.0.1:8080\n";
        return 2;
    }
    if (add->parsed()) return AddUser(tool, options.InData(options.usersFile, "users"), newUser, role, in, out, err);
    return std::nullopt;
}

}  // namespace kalto::console
