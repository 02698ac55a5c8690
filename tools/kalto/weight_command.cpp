// kalto weight [--watch]: the weight on the scale's platter now, or as it changes.
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>

#include "codec/json_writer.hpp"
#include "platform/decimal_separator.hpp"
#include "platform/system.hpp"
#include "records/weight.hpp"
#include "tools/kalto/context.hpp"

namespace kalto::cli {
namespace {

std::atomic<bool> interrupted{false};
extern "C" void OnInterrupt(int) { interrupted = true; }

struct WeightArgs {
    bool watch = false;
    int32_t intervalMs = 500;
    int32_t count = 0;  // readings in watch mode; 0 until interrupted
};

double ReadOnce(ScaleSession& session) {
    double weight = 0.0;
    if (ReadLiveWeight(session.Link(), RegionalDecimalSeparator(), weight) == 0) return weight;
    if (session.Link().LastOutcome() == OutcomeData)
        throw CliError(Exit::Failed, "the status block of the scale at " + session.Address() + " carries no weight");
    session.Fail("weight");
}

std::string WeightText(double weight) {
    std::string text;
    AppendGeneralNumber(weight, text);
    return text;
}

}  // namespace

void AddWeightCommand(CLI::App& app, Context& ctx) {
    auto args = std::make_shared<WeightArgs>();
    auto* weight = app.add_subcommand("weight", "read the live weight");
    weight->add_flag("--watch", args->watch, "keep reading until interrupted (Ctrl-C)");
    weight->add_option("--interval", args->intervalMs, "milliseconds between readings with --watch")
        ->check(CLI::Range(50, 3600000));
    weight->add_option("--count", args->count, "stop after this many readings with --watch")->check(CLI::Range(0, 1000000));
    weight->callback([&ctx, args] {
        ctx.run = [&ctx, args] {
            ScaleSession session(ctx.MakeSessionOptions(ctx.Target()));
            session.Open();
            if (!args->watch) {
                ctx.out << WeightText(ReadOnce(session)) << "\n";
                session.Close();
                return Exit::Ok;
            }
            interrupted = false;
            const auto previous = std::signal(SIGINT, OnInterrupt);
            int32_t readings = 0;
            while (!interrupted && (args->count == 0 || readings < args->count)) {
                ctx.out << WeightText(ReadOnce(session)) << std::endl;
                ++readings;
                // Sleep in short steps so that Ctrl-C ends the wait soon.
                for (int32_t slept = 0; slept < args->intervalMs && !interrupted &&
                                        (args->count == 0 || readings < args->count);
                     slept += 50)
                    PauseMs(std::min<int32_t>(50, args->intervalMs - slept));
            }
            std::signal(SIGINT, previous);
            session.Close();
            return Exit::Ok;
        };
    });
}

}  // namespace kalto::cli
