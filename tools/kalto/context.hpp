#pragma once
// What every command shares: the streams, the target flags, progress, and the action the
// parsed command line chose.
#include <functional>
#include <memory>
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

    // Target flags (on every command).
    std::string udpHost;
    int32_t port = 5001;
    std::string serialPort;
    int32_t baud = 9600;
    std::string settingsPath;
    bool sim = false;
    // Behaviour flags.
    bool quiet = false;
    bool noProgress = false;
    bool trace = false;
    std::string traceFile;
    // --capture: every session's traffic goes to this pcapng file.
    std::string captureFile;
    std::shared_ptr<WireObserver> capture;
    int32_t retryInterval = 0;
    int32_t retryCount = -1;
    // The fleet's file of targets.
    std::string scalesFile;
    // The -o file of the running command, if any (the trace goes beside it).
    std::string outputPath;
    // Progress style chosen from the terminal and --quiet; tests set it.
    std::function<ProgressStyle()> progressStyle;

    // The action the command line chose; run after a successful parse.
    std::function<Exit()> run;

    // The one target the flags name; the embedded simulator when none (said on stderr).
    TargetSpec Target();
    SessionOptions MakeSessionOptions(const TargetSpec& target) const;
    std::unique_ptr<Progress> MakeProgress() const;
    // A line on stderr unless quiet.
    void Note(const std::string& line) const;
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

}  // namespace kalto::cli
