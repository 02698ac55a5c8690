#include "tools/kalto/command_line.hpp"

#include <CLI/CLI.hpp>

#include "tools/kalto/app.hpp"
#include "tools/kalto/context.hpp"
#include "tools/kalto/help_export.hpp"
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

CLI::Validator Within(int64_t low, int64_t high) { return CLI::Range(low, high).description(""); }

std::string HelpPage(const CLI::App& command) {
    std::string path;
    for (const CLI::App* up = command.get_parent(); up; up = up->get_parent())
        path = up->get_name() + (path.empty() ? "" : " ") + path;
    return command.get_formatter()->make_help(&command, path.empty() ? command.get_name() : path + " " + command.get_name(),
                                              CLI::AppFormatMode::Normal);
}

CLI::App* DeepestCommand(CLI::App& app) {
    CLI::App* current = &app;
    for (auto parsed = current->get_subcommands(); !parsed.empty(); parsed = current->get_subcommands())
        current = parsed.back();
    return current;
}

std::optional<std::string> FindUnknownWord(CLI::App& app, const std::vector<std::string>& args) {
    CLI::App* current = &app;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") return std::nullopt;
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
            if (o->get_items_expected_max() > 0 && a.find('=') == std::string::npos) ++i;  // its value
            continue;
        }
        if (CLI::App* sub = Subcommand(*current, a)) {
            if (sub->get_prefix_command()) return std::nullopt;  // its words are its own
            current = sub;
            continue;
        }
        // A file name or another value of the command: the options after it are still checked.
        if (TakesPositionals(*current)) continue;
        if (CommandNames(*current).empty()) return std::nullopt;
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
    struct Export {
        bool man = false;
        std::string shell;
    };
    auto exported = std::make_shared<Export>();
    auto* help = app.add_subcommand("help", "the help of a command: kalto help plu push");
    help->add_option("COMMAND", *words, "the command (and subcommand)");
    help->add_flag("--man", exported->man, "the manual page of every command (roff, as man shows it)");
    help->add_option("--completion", exported->shell, "the completion script for bash, zsh or powershell")->type_name("SHELL");
    help->callback([&app, &ctx, words, exported] {
        ctx.run = [&app, &ctx, words, exported] {
            ctx.dataOnStdout = true;
            if (exported->man) {
                ctx.out << ManPage(app, app.version());
                return Exit::Ok;
            }
            if (!exported->shell.empty()) {
                ctx.out << CompletionScript(app, Lower(exported->shell));
                return Exit::Ok;
            }
            CLI::App* current = &app;
            for (const std::string& w : *words) {
                CLI::App* sub = Subcommand(*current, w);
                if (!sub) throw CliError(Exit::Usage, "no command '" + w + "'" + Suggest(w, CommandNames(*current)));
                current = sub;
            }
            ctx.out << HelpPage(*current);
            return Exit::Ok;
        };
    });
}

}  // namespace kalto::cli
