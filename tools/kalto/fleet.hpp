#pragma once
// The same job on many scales at once: one link and one thread per scale, a result table at the
// end. A store has 5 to 50 scales; the morning price push goes to all of them.
#include <functional>
#include <string>
#include <vector>

#include "tools/kalto/context.hpp"
#include "tools/kalto/push_support.hpp"

namespace kalto::cli {

// Runs on one logged-in session of entry `index`; returns a short summary for the table
// ("512 items") or throws CliError.
using ScaleJob = std::function<std::string(ScaleClient& session, std::size_t index)>;

struct FleetResult {
    std::string target;
    Exit code = Exit::Ok;
    std::string detail;  // the summary, or the error
    int64_t elapsedMs = 0;
};

// Runs `job` on every entry in parallel; prints the table on ctx.out. Exit::Ok when every scale
// succeeded, Exit::Partial otherwise. `results` (when given) receives each scale's result.
Exit RunFleet(Context& ctx, const std::vector<FleetEntry>& entries, const std::string& what, const ScaleJob& job,
              std::vector<FleetResult>* results = nullptr);

// Adds "fleet push --scales FILE <kind> FILE [--verify] [--dry-run]" for one kind of data,
// prepared the same way as the single push: from the checked file, before any scale is
// contacted (once for each settings file the scales use).
CLI::App* AddFleetPushKind(CLI::App& fleetPush, Context& ctx, const std::string& kind, const std::string& description,
                           bool canVerify, PreparePush prepare);

}  // namespace kalto::cli
