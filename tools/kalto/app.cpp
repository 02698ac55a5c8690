/*
 * Turns a kalto command line into one command's run and an exit code. RunKalto binds the options
 * and commands to a Context, parses the arguments, applies the user's config, notes which target
 * options were given and then calls ctx.run. While it runs, a command uses the Context methods to
 * choose the scale, set up its session, ask for consent and write notes. Failures end as lines on
 * the error stream, and with --json the run also closes with one summary object.
 */
#include "tools/kalto/app.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "kalto_version.h"
#include "codec/scale_code_page.hpp"
#include "platform/console.hpp"
#include "platform/system.hpp"
#include "platform/user_folders.hpp"
#include "tools/kalto/command_line.hpp"
#include "tools/kalto/context.hpp"
#include "tools/kalto/failure_exit.hpp"
#include "tools/kalto/file_paths.hpp"
#include "tools/kalto/help_format.hpp"
#include "tools/kalto/text_utils.hpp"
#include "tools/kalto/user_config.hpp"

namespace kalto::cli {

// Shown as the footer of the help. The codes listed here must agree with the values of Exit, which
// are what RunKalto returns.
constexpr char ExitCodesHelp[] =
    "The scale: --udp HOST[:PORT], --serial PORT[:BAUD], --sim (the simulator\n"
    "inside kalto), or KALTO_TARGET=udp:HOST[:PORT] or serial:PORT[:BAUD].\n"
    "Exit codes: 0 done, 1 the scale did not complete an operation, 2 usage,\n"
    "3 bad input file (nothing sent), 4 no answer, 5 refused by the scale,\n"
    "6 --verify found differences, 7 fleet: some scales failed, 8 a local file\n"
    "or port could not be used, 130 interrupted (Ctrl-C).\n"
    "Record files: FILES.md (docs/; installed: /usr/share/doc/kalto-tools/).\n"
    "Help on a command: kalto help plu push; all of them: man kalto";

constexpr char NoTargetHelp[] =
    "no scale named: add --udp HOST[:PORT] or --serial PORT[:BAUD] (--sim for the simulator inside kalto), "
    "or set KALTO_TARGET=udp:HOST[:PORT] (or target = in the config file)";

// Also stores the choice in the result, which RunKalto merges into the --json summary. When
// ChosenTarget throws, the summary has no target from here.
TargetSpec Context::Target() const {
    TargetSpec t = ChosenTarget();
    result["target"] = t.kind == TargetSpec::Sim ? "sim" : t.Describe();
    return t;
}

// The command line comes first, then KALTO_TARGET, then the config file's target. More than one of
// the three options is an error, not a matter of rank.
TargetSpec Context::ChosenTarget() const {
    const int chosen = (udpGiven ? 1 : 0) + (serialGiven ? 1 : 0) + (sim ? 1 : 0);
    if (chosen > 1) throw CliError(Exit::Usage, "choose one target: --udp, --serial or --sim");
    TargetSpec t;
    if (udpGiven) {
        const std::string host = Trim(udpHost);
        if (host.empty()) throw CliError(Exit::Usage, "--udp needs the scale's address: --udp HOST or --udp HOST:PORT");
        try {
            // The prefix may be typed or left out: "--udp scale" and "--udp udp:scale" both parse
            // as "udp:scale".
            t = ParseTarget(host.rfind("udp:", 0) == 0 ? host : "udp:" + host);
        } catch (const CliError& e) {
            throw CliError(Exit::Usage, std::string("--udp ") + host + ": " + e.what());
        }
        // Starts behind a typed "udp:", whose own colon would otherwise pass for the one before a
        // port: "udp:scale" has no port, "udp:scale:6000" has one.
        const bool portInHost = host.find(':', host.rfind("udp:", 0) == 0 ? 4 : 0) != std::string::npos;
        // Naming the same port twice is accepted: "--udp scale:6000 --port 6000" passes, while
        // --port 6001 is refused instead of one value silently winning.
        if (portGiven && portInHost && port != t.port)
            throw CliError(Exit::Usage, "--udp " + host + " names port " + std::to_string(t.port) + ", --port " +
                                            std::to_string(port) + ": give the port once");
        if (portGiven && !portInHost) t.port = port;
        return t;
    }
    if (serialGiven) {
        const std::string name = Trim(serialPort);
        if (name.empty()) throw CliError(Exit::Usage, "--serial needs the port: --serial /dev/ttyUSB0 or --serial COM3");
        try {
            t = ParseTarget("serial:" + name);
        } catch (const CliError& e) {
            throw CliError(Exit::Usage, "--serial " + name + ": " + e.what());
        }
        // The parsed port name differs from the text given when a speed was split off it, as with
        // "COM3:19200".
        const bool speedInName = t.portName != name;
        if (baudGiven && speedInName && baud != t.baud)
            throw CliError(Exit::Usage, "--serial " + name + " names " + std::to_string(t.baud) + " baud, --baud " +
                                            std::to_string(baud) + ": give the speed once");
        // A speed in the name stands as ParseTarget read it. Otherwise ctx.baud applies, given or
        // default, and is checked here because the --baud option has no check of its own.
        if (speedInName) return t;
        if (BaudCode(baud) < 0) throw CliError(Exit::Usage, "--baud must be one of 9600, 19200, 38400, 57600, 115200");
        t.baud = baud;
        return t;
    }
    // The TargetSpec still has its default values here, and those stand for the simulator.
    if (sim) return t;
    const std::string fromEnvironment = Trim(environmentTarget);
    // The value is trimmed first, so a KALTO_TARGET of blanks counts as not set and lets the
    // config file decide.
    if (fromEnvironment.empty() && !configTarget.empty()) return ParseTarget(configTarget);
    if (fromEnvironment.empty()) throw CliError(Exit::Usage, NoTargetHelp);
    try {
        return ParseTarget(fromEnvironment);
    } catch (const CliError& e) {
        // Thrown again with the variable's name, since nothing on the command line would show
        // where the bad target came from.
        throw CliError(Exit::Usage, std::string("KALTO_TARGET=") + fromEnvironment + ": " + e.what());
    }
}

// Call it before the first change, as the refusal says that nothing was changed. Without a
// terminal it throws instead of waiting for an answer, and an empty line or the end of input
// counts as no.
void Context::Confirm(const std::string& question) const {
    if (yes) return;
    if (!StandardInputIsTerminal())
        throw CliError(Exit::Usage, question + " Not asked without a terminal: add --yes to go ahead");
    err << question << " [y/N] ";
    err.flush();
    std::string answer;
    std::getline(std::cin, answer);
    answer = Trim(answer);
    if (answer != "y" && answer != "Y" && answer != "yes" && answer != "YES")
        throw CliError(Exit::Usage, "not confirmed: nothing was changed");
}

// A target's own settings file and code page win over the ones given for the whole run. The
// options hold a callback into this Context when verbose, so the Context must outlive the session
// that uses them.
SessionOptions Context::MakeSessionOptions(const TargetSpec& target) const {
    SessionOptions o;
    o.target = target;
    o.settingsPath = target.settingsPath.empty() ? settingsPath : target.settingsPath;
    // Naming a trace file turns the trace on by itself, without --trace.
    o.trace = trace || !traceFile.empty();
    if (!traceFile.empty()) {
        o.tracePath = traceFile;
    } else if (!outputPath.empty()) {
        // FolderOf has to bring its closing separator along, because the file name is appended
        // directly.
        o.tracePath = FolderOf(outputPath) + "DEBUG.LOG";
    } else {
        o.tracePath = "DEBUG.LOG";
    }
    o.retryInterval = retryInterval;
    o.retryCount = retryCount;
    o.capturePath = captureFile;
    o.codePage = target.codePage.empty() ? Lower(codePage) : target.codePage;
    o.lockTarget = true;
    if (verbosity > 0 && !quiet) o.verbose = [this](const std::string& line) { Verbose(line); };
    o.lockWaitSeconds = lockWait;
    const LocalDateTime now = ReadLocalClock();
    char since[16];
    std::snprintf(since, sizeof since, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    // Reads like "pid 4711 (kalto plu push items.json, since 09:05:03)", with the time at which
    // these options were made.
    o.holder = "pid " + std::to_string(ProcessId()) + " (" + commandLine + ", since " + since + ")";
    return o;
}

// A progressStyle function set on the Context decides alone, and --quiet and --no-progress are
// then not looked at here.
std::unique_ptr<Progress> Context::MakeProgress() const {
    const ProgressStyle style = progressStyle ? progressStyle() : ChooseProgressStyle(quiet || noProgress);
    return std::make_unique<Progress>(err, style);
}

// Holds the same mutex as Verbose, so notes and verbose lines from several threads do not run into
// each other.
void Context::Note(const std::string& line) const {
    if (quiet) return;
    const std::lock_guard<std::mutex> hold(errLines);
    err << PrefixedLines("", line, wrapColumns);
}

void Context::Verbose(const std::string& line) const {
    if (verbosity == 0 || quiet) return;
    const std::lock_guard<std::mutex> hold(errLines);  // a fleet's sessions say theirs from their threads
    err << PrefixedLines("kalto: ", line, wrapColumns);
}

namespace {

// The options are bound to the fields of ctx and write to them during the parse, so ctx must live
// longer than app. RunKalto declares it first for that reason.
void AddTargetOptions(CLI::App& app, Context& ctx) {
    const char* group = "Target (one of)";
    app.add_option("--udp", ctx.udpHost, "the scale over UDP: HOST or HOST:PORT")->type_name("HOST")->group(group);
    app.add_option("--port", ctx.port, "its UDP port, 1 to 65535 (default 5001)")
        ->check(Within(1, 65535))
        ->type_name("N")
        ->group(group);
    app.add_option("--serial", ctx.serialPort, "the scale on a serial port: /dev/ttyUSB0, COM3:19200")
        ->type_name("PORT[:BAUD]")
        ->group(group);
    app.add_option("--baud", ctx.baud, "serial speed (default 9600)")->type_name("N")->group(group);
    app.add_flag("--sim", ctx.sim, "the simulated scale inside kalto, to try things")->group(group);
    app.add_option("--settings", ctx.settingsPath, "settings file: login code, price decimals ...")->type_name("FILE")->group(group);
    app.add_option("--codepage", ctx.codePage, "the scale's texts: cp1252 (default) or latin1")
        ->check(CLI::Validator(
            [](std::string& v) { return ScaleCodePageNamed(v) ? std::string() : "--codepage must be cp1252 or latin1"; }, "",
            ""))
        ->type_name("NAME")
        ->group(group);
    const char* behaviour = "Behaviour";
    app.add_flag("-q,--quiet", ctx.quiet, "no progress and no notes on stderr")->group(behaviour);
    app.add_flag("-v,--verbose", ctx.verbosity, "also the session's steps: config, lock, login, logout")->group(behaviour);
    app.add_flag("--json", ctx.json, "the result as one JSON object on stdout, for scripts")->group(behaviour);
    app.add_flag("--no-progress", ctx.noProgress, "no progress on stderr (notes and errors stay)")->group(behaviour);
    app.add_flag("-y,--yes", ctx.yes, "clear and raw send go ahead without asking")->group(behaviour);
    app.add_flag("--trace", ctx.trace, "write the link's trace (DEBUG.LOG beside the output)")->group(behaviour);
    app.add_option("--trace-file", ctx.traceFile, "write the link's trace to this file")->type_name("FILE")->group(behaviour);
    // Given twice (an alias and the line), the last one counts.
    app.add_option("--capture", ctx.captureFile, "write what crosses the wire to this pcapng file (Wireshark)")
        ->type_name("FILE")
        ->group(behaviour);
    app.add_option("--retry-interval", ctx.retryInterval, "milliseconds to wait for each answer (default 800)")
        ->check(Within(1, 60000))
        ->type_name("MS")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(behaviour);
    app.add_option("--lock-wait", ctx.lockWait, "seconds to wait while another kalto uses the same scale (default 0)")
        ->check(Within(0, 86400))
        ->type_name("S")
        ->group(behaviour);
    app.add_option("--retries", ctx.retryCount, "attempts after the first (0 to 10, default 6)")
        ->check(Within(0, 10))
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(behaviour);
}

// Every line of an error message gets the tool's name, so each stands on its own in a log.
void PrintError(const Context& ctx, const std::string& message) {
    ctx.err << PrefixedLines("kalto: ", message, ctx.wrapColumns);
}

}  // namespace

// Answers the exit code and lets no exception of the parse, the config or the command's run out as
// such. Failures before the command starts are plain text even with --json, since the summary is
// only set up after them.
int RunKalto(int argc, const char* const* argv, std::ostream& out, std::ostream& err, const char* environmentTarget,
             const std::vector<OtherCommand>& others) {
    Context ctx(out, err);
    if (environmentTarget) ctx.environmentTarget = environmentTarget;
    // A person's terminal breaks a long line anywhere: kalto breaks it between words.
    const auto usable = [] { return static_cast<std::size_t>(std::max(20, TerminalColumns()) - 1); };
    // Comparing addresses limits the wrapping to the real terminal streams; any other stream a
    // caller passes keeps its lines whole. A terminal of 80 columns gives 79, one of 20 or fewer
    // gives 19.
    if (&err == &std::cerr && StandardErrorIsTerminal()) ctx.wrapColumns = usable();
    if (&out == &std::cout && StandardOutputIsTerminal()) ctx.outColumns = usable();
    CLI::App app("kalto: prices, items and sales of label scales (over UDP or a serial line)", "kalto");
    // Options are --name on every system: on Windows too, /data/items.json is a path, not an option.
    app.allow_windows_style_options(false);
    app.footer(ExitCodesHelp);
    app.formatter(std::make_shared<WrappingFormatter>());  // names and descriptions within 80 columns
    app.set_version_flag("--version", std::string("kalto ") + KALTO_VERSION_TEXT + " (" + KALTO_BUILD_TARGET + ")",
                         "Print the version and exit");
    app.require_subcommand(1);
    // Lets options of the main command follow a subcommand, as in "kalto plu push --udp scale".
    // CLI11 subcommands copy this setting from their parent when they are added, so it must come
    // before the Add calls below.
    app.fallthrough();
    AddTargetOptions(app, ctx);
    // The commands, one family a line; new families register here.
    AddPingCommand(app, ctx);
    AddPluCommands(app, ctx);
    AddHotkeyCommands(app, ctx);
    AddMessageCommands(app, ctx);
    AddNutritionCommands(app, ctx);
    AddSalesCommands(app, ctx);
    AddWeightCommand(app, ctx);
    AddRawCommands(app, ctx);
    AddFleetCommands(app, ctx);
    AddDemoCommand(app, ctx);
    AddCaptureCommands(app, ctx);
    AddOtherCommands(app, ctx, others);
    AddHelpCommand(app, ctx);

    // Skips the program's name, so argc must be at least 1.
    std::vector<std::string> args(argv + 1, argv + argc);
    ctx.commandLine = "kalto";
    // Joined with plain spaces and no quoting: the text is for people to read, as in the holder of
    // MakeSessionOptions, and cannot be split back into arguments.
    for (const std::string& a : args) ctx.commandLine += " " + a;
    if (args.empty()) {
        out << HelpPage(app);
        err << "kalto: no command given (kalto help COMMAND shows one's options)\n";
        return static_cast<int>(Exit::Usage);
    }
    // Comes before the parse so that an unknown word gets this message and not the parser's.
    if (const auto problem = FindUnknownWord(app, args)) {
        err << "kalto: " << *problem << "\nRun 'kalto --help' for the commands.\n";
        return static_cast<int>(Exit::Usage);
    }
    try {
        // CLI11 reports help and version requests as exceptions too, derived from ParseError.
        // Their handlers must stay ahead of the general one, or asking for help would end as a
        // usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        // A command that needs one of its own: its page lists them.
        CLI::App* deepest = DeepestCommand(app);
        // True for a command such as "kalto plu" that was named without the subcommand it
        // requires. Its page goes to the output, but the exit code is still that of a usage error.
        if (deepest->get_require_subcommand_min() > 0 && deepest->get_subcommands().empty()) {
            out << HelpPage(*deepest);
            std::string names;
            // With a filter argument, here an empty one, get_subcommands lists every subcommand;
            // the call without arguments above lists only those found on the command line.
            for (const CLI::App* sub : deepest->get_subcommands({})) names += (names.empty() ? "" : ", ") + sub->get_name();
            err << "kalto: '" << deepest->get_name() << "' needs one of its commands: " << names << "\n";
            return static_cast<int>(Exit::Usage);
        }
        err << "kalto: " << e.what() << "\nRun 'kalto help' or add --help to the command for its usage.\n";
        return static_cast<int>(Exit::Usage);
    }
    try {
        // getenv answers null when the variable is not set, and that null is passed on as it is.
        const UserConfig config = ReadUserConfig(std::getenv("KALTO_CONFIG"));
        ApplyUserConfig(config, app, ctx);
        if (!config.path.empty()) ctx.Verbose("config file " + config.path);
    } catch (const std::exception& e) {
        const Report report = ReportOf(e);
        PrintError(ctx, report.line);
        return static_cast<int>(report.code);
    }
    // ChosenTarget needs to tell a typed value from a default: "--udp scale:6000" alone must not
    // clash with the default port 5001.
    ctx.udpGiven = app.count("--udp") > 0;
    ctx.portGiven = app.count("--port") > 0;
    ctx.serialGiven = app.count("--serial") > 0;
    ctx.baudGiven = app.count("--baud") > 0;
    if (!ctx.run) {
        err << "kalto: no command given\n";
        return static_cast<int>(Exit::Usage);
    }
    // --json: one object at the end, whatever the command and however it ended.
    const auto finish = [&](Exit code, const std::string& error) {
        if (!ctx.json) return static_cast<int>(code);
        Ordered summary = Ordered::object();
        std::string command;
        // Walks from the innermost command up to the app and puts each name in front: "push"
        // becomes "plu push".
        for (const CLI::App* c = DeepestCommand(app); c && c != &app; c = c->get_parent())
            command = c->get_name() + (command.empty() ? "" : " " + command);
        summary["command"] = command;
        summary["ok"] = code == Exit::Ok;
        summary["exit"] = static_cast<int>(code);
        if (!error.empty()) summary["error"] = error;
        // Merged last, so a key the command set itself wins over one of the same name above. The
        // object goes to the error stream when the command's data already uses stdout, which keeps
        // that data whole.
        summary.update(ctx.result);
        (ctx.dataOnStdout ? ctx.err : ctx.out) << summary.dump() << "\n";
        return static_cast<int>(code);
    };
    try {
        return finish(ctx.run(), "");
    } catch (const std::exception& e) {
        const Report report = ReportOf(e);
        // The same text goes to the error stream and into the summary's "error", so scripts and
        // people see one message.
        PrintError(ctx, report.line);
        return finish(report.code, report.line);
    }
}

// Puts the program's name in front, since the main overload skips the first argument. The pointers
// refer to the strings in `args`, which must stay unchanged until the call returns.
int RunKalto(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* environmentTarget) {
    std::vector<const char*> argv{"kalto"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return RunKalto(static_cast<int>(argv.size()), argv.data(), out, err, environmentTarget);
}

}  // namespace kalto::cli
