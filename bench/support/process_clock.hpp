#pragma once
// CPU time of the whole benchmark process against wall time, for the figures on waiting.
#include <time.h>

#include <chrono>

namespace kalto::bench {

inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Measures CPU and wall time over a stretch of work.
class CpuShare {
public:
    CpuShare() : cpu0(ProcessCpuSeconds()), wall0(WallSeconds()) {}
    double Percent() const {
        const double wall = WallSeconds() - wall0;
        return wall > 0 ? 100.0 * (ProcessCpuSeconds() - cpu0) / wall : 0.0;
    }

private:
    double cpu0;
    double wall0;
};

}  // namespace kalto::bench
