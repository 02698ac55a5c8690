#pragma once
// The two shapes most commands take: "push FILE [--dry-run] [--verify]" and
// "pull [-o FILE] [--format jsonl|csv]".
#include <functional>
#include <string>

#include "tools/kalto/push_support.hpp"
#include "tools/kalto/record_output.hpp"

namespace kalto::cli {

struct PreparedPush {
    std::string what;  // "push 12 items"
    PushStep push;
    VerifyStep verify;  // empty where the scale cannot return the data
};
// Reads and checks the whole file; `verify` asks for what the verification needs.
using PreparePush = std::function<PreparedPush(Context& ctx, const std::string& file, bool verify)>;

CLI::App* AddPushCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                         const std::string& fileHelp, bool canVerify, PreparePush prepare);

// Writes what the scale returns into `output`.
using PullStep = std::function<void(ScaleSession& session, RecordOutput& output, Progress* progress)>;
CLI::App* AddPullCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help, PullStep pull);

// A command that runs one step on a logged-in session and says `done` on stderr.
CLI::App* AddSessionCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                            std::function<void(ScaleSession&)> step, const std::string& done);

}  // namespace kalto::cli
