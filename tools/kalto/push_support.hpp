#pragma once
// What every push shares: sending block by block with progress and Ctrl-C between blocks,
// --dry-run (the frames that would go out, shown from a stand-in simulator inside the tool)
// and --verify (pull back and compare each field with the value the file asked for).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/kalto/context.hpp"
#include "tools/kalto/field_rules.hpp"

namespace kalto::cli {

// Sends the data over a logged-in session; reports progress when given one.
using PushStep = std::function<void(ScaleClient& session, Progress* progress)>;
// Pulls the data back and returns one line per difference (empty when all match).
using VerifyStep = std::function<std::vector<std::string>(ScaleClient& session, Progress* progress)>;

struct PreparedPush {
    std::string what;  // "12 items"
    PushStep push;
    VerifyStep verify;             // empty where the scale cannot return the data
    std::vector<Ordered> records;  // the checked records, typed, in file order (the web console shows them)
};
// Reads and checks the whole file (throws CliError(BadInput) with every fault found).
using PreparePush = std::function<PreparedPush(const Context& ctx, const std::string& file, const CheckOptions& options)>;

struct PushFlags {
    bool dryRun = false;
    bool verify = false;
};

// A push in blocks: `total` units, `blockSize` a block; send(first, n) sends units first..first+n-1.
struct BlockedSend {
    std::string label;  // "push items"
    Noun unit;          // item / items
    std::size_t total = 0;
    std::size_t blockSize = 1;
    std::function<ScaleResult<>(std::size_t first, std::size_t n)> send;
    std::function<std::string(std::size_t first, std::size_t n)> where;  // "items 9 to 12 (file line 14)"
    std::string leftIfStopped;                                           // what the scale holds when a push stops half-way
    // After a refusal: a better reason than "refused" when the failure has one ("the memory is full").
    std::function<std::optional<std::string>(const ScaleFailure& failure)> whyRefused;
};
// Throws CliError naming the failed block and what was written, or Exit::Interrupted after
// Ctrl-C (checked between blocks).
void SendInBlocks(ScaleClient& session, Progress* progress, const BlockedSend& plan);

// Runs the push on the target (or, for a dry run, on a stand-in, printing its frames on
// ctx.out, one hex line each), then the verification when asked.
Exit RunPush(Context& ctx, const PreparedPush& prepared, const PushFlags& flags);

// The same as a fleet job: push, and verify when asked (differences fail the scale).
std::string PushOnSession(ScaleClient& session, const PreparedPush& prepared, bool verify, Progress* progress = nullptr);

// Compares each file record with the scale's record of the same key, field by field, for the
// fields in `compared` (absent fields count as their default: `defaults`). One line per
// difference: "item 1001: UnitPrice is 2.5 on the scale, 2.49 in the file".
// `show` writes a value as the file would (a price with its decimals); JSON text when empty.
using ShowValue = std::function<std::string(const std::string& field, const Ordered& record, const Ordered& value)>;
std::vector<std::string> CompareRecords(const std::string& what, const std::string& key,
                                        const std::vector<Ordered>& expected, const std::vector<Ordered>& actual,
                                        const Ordered& defaults, const ShowValue& show = {});

// The options a push checks its file with: the settings file's, and --ignore-unknown.
CheckOptions CheckOptionsFor(const Context& ctx);

}  // namespace kalto::cli
