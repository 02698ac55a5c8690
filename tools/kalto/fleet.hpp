#pragma once
// The same job on many scales at once: one link and one thread per scale, a result table at the
// end. A store has 5 to 50 scales; the morning price push goes to all of them.
#include <functional>
#include <string>
#include <vector>

#include "tools/kalto/command_shapes.hpp"
#include "tools/kalto/context.hpp"

namespace kalto::cli {

// Runs on one logged-in session; returns a short summary for the table ("512 items") or throws
// CliError.
using ScaleJob = std::function<std::string(ScaleSession&)>;

struct FleetResult {
    std::string target;
    Exit code = Exit::Ok;
    std::string detail;  // the summary, or the error
    int64_t elapsedMs = 0;
};

// Runs `job` on every entry in parallel; prints the table on ctx.out. Exit::Ok when every scale
// succeeded, Exit::Partial otherwise.
Exit RunFleet(Context& ctx, const std::vector<FleetEntry>& entries, const std::string& what, const ScaleJob& job);

// Adds "fleet push --scales FILE <kind> FILE [--verify]" for one kind of data, prepared the
// same way as the single push: once, from the checked file, before any scale is contacted.
CLI::App* AddFleetPushKind(CLI::App& fleetPush, Context& ctx, const std::string& kind, const std::string& description,
                           bool canVerify, PreparePush prepare);

}  // namespace kalto::cli
