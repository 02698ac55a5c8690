/*
 * Walks the command tree by name, to catch misspelt words before CLI11 parses them and to print a
 * command's help on request. The walk starts at the app and steps down one subcommand for each
 * word that names one, while option lookups climb back up through the parents, mirroring
 * fallthrough. It judges only what it can be sure of and leaves the rest to the parse.
 */
#include "tools/kalto/command_line.hpp"

#include <CLI/CLI.hpp>

#include "tools/kalto/app.hpp"
#include "tools/kalto/context.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {
namespace {

std::vector<std::string> CommandNames(CLI::App& app) {
    std::vector<std::string> names;
    // The empty filter matters: it returns all registered subcommands, while the call without an
    // argument returns those already parsed, which are none at this stage.
    for (CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
    return names;
}

CLI::App* Subcommand(CLI::App& app, const std::string& name) {
    for (CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_name() == name) return sub;
    }
    return nullptr;
}

// The option `name` of app or of one of its parents (options fall through to the parent).
const CLI::Option* FindOption(CLI::App* app, const std::string& name) {
    for (; app; app = app->get_parent()) {
        if (const CLI::Option* o = app->get_option_no_throw(name)) return o;
    }
    return nullptr;
}

// Collects long names only, from the command up to the app, so a suggestion can also be a shared
// option such as --udp.
std::vector<std::string> OptionNames(CLI::App* app) {
    std::vector<std::string> names;
    for (; app; app = app->get_parent()) {
        for (const CLI::Option* o : app->get_options()) {
            for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
        }
    }
    return names;
}

bool TakesPositionals(const CLI::App& app) {
    for (const CLI::Option* o : app.get_options()) {
        // CLI11 calls an option nonpositional when it has a short or long name; FILE has neither.
        if (!o->nonpositional()) return true;
    }
    return false;
}

std::string Suggest(const std::string& word, const std::vector<std::string>& names) {
    const std::string near = NearestName(word, names);
    return near.empty() ? "" : "; did you mean '" + near + "'?";
}

}  // namespace

std::optional<std::string> FindUnknownWord(CLI::App& app, const std::vector<std::string>& args) {
    CLI::App* current = &app;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") return std::nullopt;
        // A lone "-" and a negative number such as "-5" are treated as values, not options.
        const bool option = a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9');
        if (option) {
            if (a[1] != '-' && a.size() > 2) continue;  // grouped short flags: CLI11 judges them
            const std::string name = a.substr(0, a.find('='));
            if (name == "-h" || name == "--help" || name == "--help-all" || name == "--version") continue;
            const CLI::Option* o = FindOption(current, name);
            if (!o) {
                std::string where = current == &app ? "" : " of '" + current->get_name() + "'";
                return "unknown option '" + name + "'" + where + Suggest(name, OptionNames(current));
            }
            // Skips the value so that it is not taken for a command: in "--udp ping weight",
            // "ping" is the host. Flags expect no value, and "--udp=HOST" carries its own.
            if (o->get_items_expected_max() > 0 && a.find('=') == std::string::npos) ++i;  // its value
            continue;
        }
        if (CLI::App* sub = Subcommand(*current, a)) {
            if (sub->get_prefix_command()) return std::nullopt;  // its words are its own
            current = sub;
            continue;
        }
        // The word may be a file name or other free argument, so checking ends here and the
        // remaining words are left to CLI11. An error is certain only where subcommands exist and
        // no positional is accepted.
        if (TakesPositionals(*current) || CommandNames(*current).empty()) return std::nullopt;
        const std::string of = current == &app ? "" : " of '" + current->get_name() + "'";
        return "unknown command '" + a + "'" + of + Suggest(a, CommandNames(*current));
    }
    return std::nullopt;
}

void AddOtherCommands(CLI::App& app, Context& ctx, const std::vector<OtherCommand>& others) {
    for (const OtherCommand& other : others) {
        auto* sub = app.add_subcommand(other.name, other.summary);
        sub->prefix_command()->allow_extras()->fallthrough(false);  // whatever follows is its own
        sub->footer("Its own options: kalto " + other.name + " --help");
        // The parse succeeds and the refusal waits in ctx.run, so it leaves through RunKalto's
        // CliError handler. The name is copied because the action outlives the loop.
        sub->callback([&ctx, name = other.name] {
            ctx.run = [name]() -> Exit {
                throw CliError(Exit::Usage, "'" + name + "' must be the first word: kalto " + name + " --help");
            };
        });
    }
}

void AddHelpCommand(CLI::App& app, Context& ctx) {
    auto words = std::make_shared<std::vector<std::string>>();
    auto* help = app.add_subcommand("help", "the help of a command: kalto help plu push");
    help->add_option("COMMAND", *words, "the command (and subcommand)");
    help->callback([&app, &ctx, words] {
        ctx.run = [&app, &ctx, words] {
            CLI::App* current = &app;
            std::string path;  // "kalto plu ": the usage line names the whole command
            for (const std::string& w : *words) {
                CLI::App* sub = Subcommand(*current, w);
                if (!sub) throw CliError(Exit::Usage, "no command '" + w + "'" + Suggest(w, CommandNames(*current)));
                // The parent's name is added before stepping down: for "plu push", path is "kalto
                // " at plu and "kalto plu " at push.
                path += current->get_name() + " ";
                current = sub;
            }
            ctx.out << current->help(path);
            return Exit::Ok;
        };
    });
}

}  // namespace kalto::cli
