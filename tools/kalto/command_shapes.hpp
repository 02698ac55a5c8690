#pragma once
// The shapes most commands take: "push FILE [--dry-run] [--verify] [--ignore-unknown]",
// "pull [-o FILE] [--format json|jsonl|csv]", and a one-step command (clear) that asks first.
#include <functional>
#include <string>

#include "tools/kalto/push_support.hpp"
#include "tools/kalto/record_output.hpp"

namespace kalto::cli {

CLI::App* AddPushCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                         const std::string& fileHelp, bool canVerify, PreparePush prepare);

// Writes what the scale returns into `output`.
using PullStep = std::function<void(ScaleClient& session, RecordOutput& output, Progress* progress)>;
// The fields a pull writes, by the settings of the scale's session.
using ShapeFor = std::function<OutputShape(const Settings& settings)>;
// Runs after the output is safely written, before the logout (the sales' closing command).
using AfterWritten = std::function<void(ScaleClient& session, const RecordOutput& output)>;
// `records` names what the file holds ("wrote 36 sales to sales.csv").
CLI::App* AddPullCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                         const Noun& records, ShapeFor shape, PullStep pull, AfterWritten after = {});

// A command that runs one step on a logged-in session and says `done` on stderr. With a
// question, the command asks it first (on a terminal; --yes otherwise).
CLI::App* AddSessionCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                            std::function<void(ScaleClient&)> step, const std::string& done, const std::string& question = "");

// Throws CliError(Interrupted) after Ctrl-C: "interrupted: 473 of 6000 sales read; ...".
void StopIfInterrupted(const Noun& unit, int64_t done, int64_t total, const RecordOutput& output);

}  // namespace kalto::cli
