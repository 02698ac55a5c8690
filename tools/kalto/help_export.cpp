#include "tools/kalto/help_export.hpp"

#include <sstream>
#include <vector>

#include "tools/kalto/exit_codes.hpp"

namespace kalto::cli {
namespace {

// A command of the tree with its words from the top: {"plu", "push"}.
struct Command {
    std::vector<std::string> path;
    const CLI::App* app = nullptr;
};

// Commands with a command line of their own (agent, hq) are listed, not walked into.
void Walk(const CLI::App* app, std::vector<std::string> path, std::vector<Command>& out) {
    out.push_back({path, app});
    if (app->get_prefix_command()) return;
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) {
        auto next = path;
        next.push_back(sub->get_name());
        Walk(sub, next, out);
    }
}

std::vector<Command> Commands(const CLI::App& app) {
    std::vector<Command> all;
    Walk(&app, {}, all);
    return all;
}

std::string Joined(const std::vector<std::string>& words, const std::string& between = " ") {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
    return out;
}

// Text for roff: backslashes and hyphens escaped, no line starting with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

// The option names a shell completes after this command: its own and its parents'.
std::vector<std::string> OptionWords(const CLI::App* app) {
    std::vector<std::string> words;
    for (; app; app = app->get_parent()) {
        for (const CLI::Option* o : app->get_options()) {
            for (const std::string& l : o->get_lnames()) words.push_back("--" + l);
            for (const std::string& s : o->get_snames()) words.push_back("-" + s);
        }
    }
    return words;
}

std::vector<std::string> SubcommandWords(const CLI::App* app) {
    std::vector<std::string> words;
    if (app->get_prefix_command()) return words;
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) words.push_back(sub->get_name());
    return words;
}

void ManOptions(std::ostringstream& page, const CLI::App* app) {
    for (const CLI::Option* o : app->get_options()) {
        std::string name = o->nonpositional() ? o->get_name(false, true) : o->get_name();
        if (!o->get_type_name().empty() && o->get_items_expected_max() > 0 && o->nonpositional())
            name += " " + o->get_type_name();
        page << ".TP\n\\fB" << Roff(name) << "\\fR\n" << Roff(o->get_description()) << "\n";
    }
}

}  // namespace

std::string ManPage(const CLI::App& app, const std::string& version) {
    std::ostringstream page;
    page << ".TH KALTO 1 \"\" \"" << Roff(version) << "\" \"User Commands\"\n"
         << ".SH NAME\nkalto \\- " << Roff(app.get_description().substr(app.get_description().find(": ") + 2)) << "\n"
         << ".SH SYNOPSIS\n.B kalto\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fISUBCOMMAND\\fR] [\\fIARGUMENTS\\fR]\n"
         << ".SH DESCRIPTION\n"
         << Roff(app.get_description()) << "\n.PP\n"
         << "Every command below takes the options of kalto itself (the target and the behaviour).\n"
         << ".SH OPTIONS\n";
    ManOptions(page, &app);
    page << ".SH COMMANDS\n";
    for (const Command& c : Commands(app)) {
        if (c.path.empty()) continue;
        page << ".SS \"kalto " << Roff(Joined(c.path)) << "\"\n" << Roff(c.app->get_description()) << "\n";
        if (c.app->get_prefix_command())
            page << ".PP\nIts own options: \\fBkalto " << Roff(Joined(c.path)) << " \\-\\-help\\fR.\n";
        else ManOptions(page, c.app);
    }
    page << ".SH \"EXIT STATUS AND TARGETS\"\n"
         << Roff(app.get_footer()) << "\n"
         << ".SH FILES\n.TP\n\\fI$XDG_CONFIG_HOME/kalto/config\\fR (\\fI~/.config/kalto/config\\fR)\n"
         << "defaults below the command line: target, settings, codepage, retries, retry\\-interval, lock\\-wait, format\n"
         << ".TP\n\\fI$XDG_RUNTIME_DIR/kalto\\-TARGET.lock\\fR\none kalto at a time on a scale\n"
         << ".SH \"SEE ALSO\"\nThe operator's guide OPERATORS.md and the record files FILES.md "
         << "(\\fI/usr/share/doc/kalto\\-tools/\\fR), the sample files in \\fI/usr/share/kalto/examples/\\fR.\n";
    return page.str();
}

std::string CompletionScript(const CLI::App& app, const std::string& shell) {
    const std::vector<Command> commands = Commands(app);
    std::ostringstream s;
    const auto words = [](const Command& c) { return Joined(SubcommandWords(c.app)) + " " + Joined(OptionWords(c.app)); };
    if (shell == "bash" || shell == "zsh") {
        std::string paths;  // the command words as they follow each other: " plu| plu push"
        for (const Command& c : commands)
            if (!c.path.empty()) paths += (paths.empty() ? "\"" : "|\"") + std::string(" ") + Joined(c.path) + "\"";
        if (shell == "zsh") s << "#compdef kalto\n# kalto's completion for zsh (made by kalto help --completion zsh)\n";
        else s << "# kalto's completion for bash (made by kalto help --completion bash)\n";
        s << (shell == "zsh" ? "local" : "_kalto() {\n    local") << " cur kpath= w kwords\n";
        if (shell == "bash")
            s << "    cur=${COMP_WORDS[COMP_CWORD]}\n    for w in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n";
        else s << "cur=$PREFIX\nfor w in ${words[2,CURRENT-1]}; do\n";
        s << "    case \"$kpath $w\" in " << paths << ") kpath=\"$kpath $w\" ;; esac\ndone\n";
        s << "case \"$kpath\" in\n";
        for (const Command& c : commands)
            s << "    \"" << (c.path.empty() ? "" : " " + Joined(c.path)) << "\") kwords=\"" << words(c) << "\" ;;\n";
        s << "esac\n";
        if (shell == "bash") {
            s << "COMPREPLY=($(compgen -W \"$kwords\" -- \"$cur\"))\n"
              << "if [ ${#COMPREPLY[@]} -eq 0 ] && [[ $cur != -* ]]; then COMPREPLY=($(compgen -f -- \"$cur\")); fi\n}\n"
              << "complete -o filenames -F _kalto kalto\n";
        } else {
            s << "compadd -- ${=kwords}\n[[ $cur == -* ]] || _files\n";
        }
        return s.str();
    }
    if (shell == "powershell") {
        s << "# kalto's completion for PowerShell (made by kalto help --completion powershell); dot-source it in $PROFILE\n"
          << "Register-ArgumentCompleter -Native -CommandName kalto, kalto.exe -ScriptBlock {\n"
          << "    param($wordToComplete, $commandAst, $cursorPosition)\n"
          << "    $table = @{\n";
        for (const Command& c : commands) s << "        '" << Joined(c.path) << "' = '" << words(c) << "'\n";
        s << "    }\n"
          << "    $path = ''\n"
          << "    foreach ($element in ($commandAst.CommandElements | Select-Object -Skip 1)) {\n"
          << "        $w = $element.ToString()\n"
          << "        if ($w -eq $wordToComplete) { break }\n"
          << "        $next = ($path + ' ' + $w).Trim()\n"
          << "        if ($table.ContainsKey($next)) { $path = $next }\n"
          << "    }\n"
          << "    $table[$path] -split ' ' | Where-Object { $_ -and $_ -like \"$wordToComplete*\" } | ForEach-Object {\n"
          << "        [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)\n"
          << "    }\n}\n";
        return s.str();
    }
    throw CliError(Exit::Usage, "--completion takes bash, zsh or powershell, not \"" + shell + "\"");
}

}  // namespace kalto::cli
