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

struct OtherCommand;
// Commands that run outside RunKalto: listed in the help; reached here (after an option) they
// say where they belong.
void AddOtherCommands(CLI::App& app, Context& ctx, const std::vector<OtherCommand>& others);

}  // namespace kalto::cli
