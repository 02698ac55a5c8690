#pragma once
// The command line before and beside CLI11: a misspelt command or option named with the nearest
// right one, and "kalto help COMMAND".
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kalto::cli {

struct Context;

// "unknown command 'pign'; did you mean 'ping'?" for the first word that names no command or
// option where it stands; nothing when every word is known.
std::optional<std::string> FindUnknownWord(CLI::App& app, const std::vector<std::string>& args);

// kalto help [COMMAND [SUBCOMMAND]]: the help of that command on stdout.
void AddHelpCommand(CLI::App& app, Context& ctx);

}  // namespace kalto::cli
