// kalto weight [--watch]: the weight on the scale's platter now, or as it changes.
#include <CLI/CLI.hpp>

#include "tools/kalto/command_line.hpp"
#include <cstdio>

#include "platform/console.hpp"
#include "platform/system.hpp"
#include "tools/kalto/context.hpp"

namespace kalto::cli {
namespace {

struct WeightArgs {
    bool watch = false;
    int32_t intervalMs = 500;
    int32_t count = 0;  // readings in watch mode; 0 until interrupted
    std::string unit = "kg";
};

// "1.500 kg", or "unstable" while the scale settles (it then shows no number).
std::string ReadingText(ScaleClient& session, const std::string& unit) {
    const ScaleClient::WeightReading reading = session.Require(session.ReadWeight(), WeightStep);
    return reading.stable ? reading.text + " " + unit : "unstable";
}

std::string ClockText() {
    const LocalDateTime now = ReadLocalClock();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    return text;
}

}  // namespace

void AddWeightCommand(CLI::App& app, Context& ctx) {
    auto args = std::make_shared<WeightArgs>();
    auto* weight = app.add_subcommand("weight", "read the live weight");
    weight->add_flag("--watch", args->watch, "a line a reading, with its time, until Ctrl-C");
    weight->add_option("--interval", args->intervalMs, "ms between readings (default 500)")->check(Within(50, 3600000));
    weight->add_option("--count", args->count, "stop after N readings")->check(Within(0, 1000000));
    weight->add_option("--unit", args->unit, "the scale's weight unit, as printed (default kg)");
    weight->callback([&ctx, args] {
        ctx.run = [&ctx, args] {
            ScaleClient session(ctx.MakeSessionOptions(ctx.Target()));
            session.Open();
            if (!args->watch) {
                const std::string text = ReadingText(session, args->unit);
                ctx.result["reading"] = text;
                if (!ctx.json) ctx.out << text << "\n";
                session.Close();
                return Exit::Ok;
            }
            ctx.dataOnStdout = true;  // a line a reading
            int32_t readings = 0;
            while (!InterruptRequested() && (args->count == 0 || readings < args->count)) {
                ctx.out << ClockText() << "  " << ReadingText(session, args->unit) << std::endl;
                ++readings;
                // Sleep in short steps so that Ctrl-C ends the wait soon.
                for (int32_t slept = 0;
                     slept < args->intervalMs && !InterruptRequested() && (args->count == 0 || readings < args->count);
                     slept += 50)
                    PauseMs(std::min<int32_t>(50, args->intervalMs - slept));
            }
            session.Close();
            // Ctrl-C is the way to end a watch: nothing failed, and like every command stopped so it
            // exits with 130 (a script sees that it was stopped, not that it ran its count).
            return InterruptRequested() ? Exit::Interrupted : Exit::Ok;
        };
    });
}

}  // namespace kalto::cli
