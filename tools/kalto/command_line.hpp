#pragma once
// The command line before and beside CLI11: a misspelt command or option named with the nearest
// right one, and "kalto help COMMAND".
#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalto::cli {

struct Context;

// "unknown command 'pign'; did you mean 'ping'?" for the first word that names no command or
// option where it stands; nothing when every word is known.
std::optional<std::string> FindUnknownWord(CLI::App& app, const std::vector<std::string>& args);

// kalto help [COMMAND [SUBCOMMAND]]: the help of that command on stdout.
void AddHelpCommand(CLI::App& app, Context& ctx);

// The help page of `command` alone (CLI11's own help shows the subcommand parsed last), its
// usage line naming the whole command: "Usage: kalto plu push [OPTIONS] FILE".
std::string HelpPage(const CLI::App& command);

// The command the parsed line went deepest into (the app itself when none).
CLI::App* DeepestCommand(CLI::App& app);

// A range check whose text stays out of the help (the description says the range in words).
CLI::Validator Within(int64_t low, int64_t high);

struct OtherCommand;
// Commands that run outside RunKalto: listed in the help; reached here (after an option) they
// say where they belong.
void AddOtherCommands(CLI::App& app, Context& ctx, const std::vector<OtherCommand>& others);

}  // namespace kalto::cli
