#pragma once
// The goal of the fleet benchmarks is a ratio: a push to many scales at once against the same
// push to one. Both pushes run in every iteration, so the two times come from the same moment
// of a loaded machine.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace kalto::bench {

// A push: its wall time in seconds, or a negative number when a scale failed.
using TimedPush = std::function<double()>;

// Runs `one` and then `many` in every iteration and sets the counter `name` to the mean of
// many / one. A failed push ends the run with an error. With manualTime the iteration's time is
// the two pushes' (for benchmarks registered with UseManualTime).
inline void MeasurePushRatio(benchmark::State& state, const TimedPush& one, const TimedPush& many, const std::string& name,
                             bool manualTime) {
    double ratioSum = 0;
    int n = 0;
    for (auto _ : state) {
        const double a = one();
        const double b = many();
        if (a < 0 || b < 0) {
            state.SkipWithError("a scale failed");
            break;
        }
        if (manualTime) state.SetIterationTime(a + b);
        ratioSum += b / a;
        ++n;
    }
    if (n > 0) state.counters[name] = ratioSum / n;
}

}  // namespace kalto::bench
