#include "tools/kalto/app.hpp"

#include <CLI/CLI.hpp>

#include "kalto_version.h"
#include "tools/kalto/context.hpp"

namespace kalto::cli {

constexpr char ExitCodesHelp[] =
    "Exit codes: 0 done, 1 the scale did not complete an operation, 2 usage, 3 bad input file (nothing sent),\n"
    "4 no answer from the scale, 5 refused by the scale, 6 --verify found differences,\n"
    "7 fleet: some scales failed, 8 a local file or port could not be used.";

TargetSpec Context::Target() {
    const int chosen = (udpHost.empty() ? 0 : 1) + (serialPort.empty() ? 0 : 1) + (sim ? 1 : 0);
    if (chosen > 1) throw CliError(Exit::Usage, "choose one target: --udp, --serial or --sim");
    TargetSpec t;
    if (!udpHost.empty()) {
        t.kind = TargetSpec::Udp;
        t.host = udpHost;
        t.port = port;
    } else if (!serialPort.empty()) {
        t.kind = TargetSpec::Serial;
        t.portName = serialPort;
        if (BaudCode(baud) < 0) throw CliError(Exit::Usage, "--baud must be one of 9600, 19200, 38400, 57600, 115200");
        t.baud = baud;
    } else if (!sim) {
        Note("no target given: using the embedded simulator (--udp HOST or --serial PORT for a real scale)");
    }
    return t;
}

SessionOptions Context::MakeSessionOptions(const TargetSpec& target) const {
    SessionOptions o;
    o.target = target;
    o.settingsPath = settingsPath;
    o.trace = trace || !traceFile.empty();
    if (!traceFile.empty()) {
        o.tracePath = traceFile;
    } else if (!outputPath.empty()) {
        const auto slash = outputPath.find_last_of('/');
        o.tracePath = (slash == std::string::npos ? std::string() : outputPath.substr(0, slash + 1)) + "DEBUG.LOG";
    } else {
        o.tracePath = "DEBUG.LOG";
    }
    o.retryInterval = retryInterval;
    o.retryCount = retryCount;
    return o;
}

std::unique_ptr<Progress> Context::MakeProgress() const {
    const ProgressStyle style = progressStyle ? progressStyle() : ChooseProgressStyle(quiet || noProgress);
    return std::make_unique<Progress>(err, style);
}

void Context::Note(const std::string& line) const {
    if (!quiet) err << line << "\n";
}

namespace {

void AddTargetOptions(CLI::App& app, Context& ctx) {
    const char* group = "Target (one of; the embedded simulator when none)";
    app.add_option("--udp", ctx.udpHost, "scale address over UDP")->group(group);
    app.add_option("--port", ctx.port, "UDP port of the scale")->default_val(5001)->check(CLI::Range(1, 65535))->group(group);
    app.add_option("--serial", ctx.serialPort, "serial port of the scale (/dev/ttyUSB0, COM3)")->group(group);
    app.add_option("--baud", ctx.baud, "serial speed")->default_val(9600)->group(group);
    app.add_flag("--sim", ctx.sim, "the embedded simulated scale")->group(group);
    app.add_option("--settings", ctx.settingsPath, "settings file (the library's INI keys)")->group(group);
    const char* behaviour = "Behaviour";
    app.add_flag("-q,--quiet", ctx.quiet, "no progress and no notes on stderr")->group(behaviour);
    app.add_flag("--no-progress", ctx.noProgress, "no progress on stderr (notes and errors stay)")->group(behaviour);
    app.add_flag("--trace", ctx.trace, "write the link's trace file (DEBUG.LOG beside the output)")->group(behaviour);
    app.add_option("--trace-file", ctx.traceFile, "write the link's trace to this file")->group(behaviour);
    app.add_option("--retry-interval", ctx.retryInterval, "milliseconds to wait for each answer (default 800)")
        ->check(CLI::Range(1, 60000))->group(behaviour);
    app.add_option("--retries", ctx.retryCount, "attempts after the first (0 to 10, default 6)")
        ->check(CLI::Range(0, 10))->group(behaviour);
}

}  // namespace

int RunKalto(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Context ctx(out, err);
    CLI::App app("kalto: talk to label scales (items, hotkeys, messages, nutrition, sales, weight)", "kalto");
    app.footer(ExitCodesHelp);
    app.set_version_flag("--version", std::string("kalto ") + KALTO_VERSION_TEXT + " (" + KALTO_BUILD_TARGET + ")",
                         "Print the version and exit");
    app.require_subcommand(1);
    app.fallthrough();
    AddTargetOptions(app, ctx);
    AddPingCommand(app, ctx);
    AddPluCommands(app, ctx);
    AddHotkeyCommands(app, ctx);
    AddMessageCommands(app, ctx);
    AddNutritionCommands(app, ctx);
    AddSalesCommands(app, ctx);
    AddRawCommands(app, ctx);
    AddWeightCommand(app, ctx);
    AddFleetCommands(app, ctx);
    AddDemoCommand(app, ctx);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp& e) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        // The usage error names the command whose help applies.
        err << "kalto: " << e.what() << "\n" << "Run with --help for usage.\n";
        return static_cast<int>(Exit::Usage);
    }
    if (!ctx.run) {
        err << "kalto: no command given\n";
        return static_cast<int>(Exit::Usage);
    }
    try {
        return static_cast<int>(ctx.run());
    } catch (const CliError& e) {
        err << "kalto: " << e.what() << "\n";
        return static_cast<int>(e.Code());
    } catch (const std::exception& e) {
        err << "kalto: " << e.what() << "\n";
        return static_cast<int>(Exit::Failed);
    }
}

int RunKalto(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<const char*> argv{"kalto"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return RunKalto(static_cast<int>(argv.size()), argv.data(), out, err);
}

}  // namespace kalto::cli
