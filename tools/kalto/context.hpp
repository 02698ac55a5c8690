#pragma once
// What every command shares: the streams, the target flags, progress, and the action the
// parsed command line chose.
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/progress.hpp"
#include "tools/kalto/session.hpp"
#include "tools/kalto/target.hpp"

namespace CLI {
class App;
}

namespace kalto::cli {

struct Context {
    Context(std::ostream& o, std::ostream& e) : out(o), err(e) {}
    std::ostream& out;  // data
    std::ostream& err;  // progress, notes, errors

    // Target flags (on every command); the *Given ones say whether the flag was on the line.
    std::string udpHost;
    bool udpGiven = false;
    int32_t port = 5001;
    bool portGiven = false;
    std::string serialPort;
    bool serialGiven = false;
    int32_t baud = 9600;
    bool baudGiven = false;
    std::string settingsPath;
    std::string codePage = "cp1252";  // --codepage: the scale's texts, both ways
    bool sim = false;
    // KALTO_TARGET, read once at start (tests set it directly).
    std::string environmentTarget;
    // The config file's target and the form of a pull to stdout (user_config.hpp).
    std::string configTarget;
    std::string defaultFormat;
    // Behaviour flags.
    bool quiet = false;
    int verbosity = 0;  // -v: the session's steps on stderr too
    bool json = false;  // --json: the result as one JSON object (docs/OPERATORS.md)
    // --json: what the command found, written with the command, ok, exit (and error) at the end:
    // on stdout, or on stderr when stdout carries the command's data.
    mutable Ordered result = Ordered::object();
    mutable bool dataOnStdout = false;
    mutable std::mutex errLines;  // one line at a time on err
    bool yes = false;             // --yes: destructive commands go ahead without asking
    bool ignoreUnknown = false;   // --ignore-unknown: pushes leave unknown fields out
    std::string separator;        // --separator of a push's CSV file; empty: from its header row
    bool mergeHotkeys = false;    // hotkeys push --merge
    bool noProgress = false;
    bool trace = false;
    std::string traceFile;
    // --capture: every session's traffic goes to this pcapng file (appended by each handle).
    std::string captureFile;
    int32_t retryInterval = 0;
    int32_t retryCount = -1;
    int32_t lockWait = 0;     // --lock-wait: seconds to wait for another kalto on the same scale
    std::string commandLine;  // "kalto plu push items.csv", for another run that finds the scale busy
    // The fleet's file of targets.
    std::string scalesFile;
    // The -o file of the running command, if any (the trace goes beside it).
    std::string outputPath;
    // Columns that notes and errors are wrapped at (stderr on a terminal); 0: not wrapped.
    std::size_t wrapColumns = 0;
    // The same for tables on stdout (stdout on a terminal).
    std::size_t outColumns = 0;
    // Progress style chosen from the terminal and --quiet; tests set it.
    std::function<ProgressStyle()> progressStyle;

    // The action the command line chose; run after a successful parse.
    std::function<Exit()> run;

    // The one target the flags (or KALTO_TARGET) name; throws CliError(Usage) when none is named
    // or the flags contradict each other.
    TargetSpec Target() const;
    TargetSpec ChosenTarget() const;
    // Asks "QUESTION [y/N]" on a terminal; without one, --yes must be given (CliError(Usage)).
    void Confirm(const std::string& question) const;
    SessionOptions MakeSessionOptions(const TargetSpec& target) const;
    std::unique_ptr<Progress> MakeProgress() const;
    // A line on stderr unless quiet.
    void Note(const std::string& line) const;
    // A line on stderr with -v.
    void Verbose(const std::string& line) const;
};

// Each family adds its commands to the app.
void AddPingCommand(CLI::App& app, Context& ctx);
void AddRawCommands(CLI::App& app, Context& ctx);
void AddWeightCommand(CLI::App& app, Context& ctx);
void AddPluCommands(CLI::App& app, Context& ctx);
void AddHotkeyCommands(CLI::App& app, Context& ctx);
void AddMessageCommands(CLI::App& app, Context& ctx);
void AddNutritionCommands(CLI::App& app, Context& ctx);
void AddSalesCommands(CLI::App& app, Context& ctx);
void AddDemoCommand(CLI::App& app, Context& ctx);
void AddFleetCommands(CLI::App& app, Context& ctx);
void AddCaptureCommands(CLI::App& app, Context& ctx);
// The kinds of data "fleet push" takes, one subcommand each.
void AddFleetPushKinds(CLI::App& fleetPush, Context& ctx);
void AddFleetPullKinds(CLI::App& fleetPull, Context& ctx);

}  // namespace kalto::cli
