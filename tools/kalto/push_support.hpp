#pragma once
// What every push shares: --dry-run (the frames that would go out, shown without a scale, from
// a stand-in simulator inside the tool) and --verify (pull back and list every difference).
#include <functional>
#include <string>
#include <vector>

#include "tools/kalto/context.hpp"
#include "tools/kalto/input_file.hpp"

namespace kalto::cli {

// Sends the data over a logged-in session; reports progress when given one.
using PushStep = std::function<void(ScaleSession& session, Progress* progress)>;
// Pulls the data back and returns one line per difference (empty when all match).
using VerifyStep = std::function<std::vector<std::string>(ScaleSession& session, Progress* progress)>;

struct PushFlags {
    bool dryRun = false;
    bool verify = false;
};

// Runs the push on the target (or, for a dry run, on a stand-in, printing its frames on
// ctx.out, one hex line each), then the verification when asked.
Exit RunPush(Context& ctx, const std::string& what, const PushFlags& flags, const PushStep& push, const VerifyStep& verify);

// The same as a fleet job: push, and verify when asked (differences fail the scale).
std::string PushOnSession(ScaleSession& session, const std::string& summary, const PushStep& push, const VerifyStep& verify);

// Frames a stand-in received between the login and the logout, as sent.
std::vector<std::vector<uint8_t>> OperationFrames(sim::ScaleSim& scale);

// Compares records by a key field; `ignored` fields are not compared. One line per
// difference: "item 1001: UnitPrice is 2.5 on the scale, 2.49 expected", "item 1002: missing".
std::vector<std::string> CompareByKey(const std::string& what, const std::string& key, const std::vector<Ordered>& expected,
                                      const std::vector<Ordered>& actual, const std::vector<std::string>& ignored);

}  // namespace kalto::cli
