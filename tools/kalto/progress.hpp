#pragma once
// Progress of long work on stderr: a bar (blocks done of total, rate, time left) or a spinner
// with a count when the total is unknown, redrawn in place on a terminal; plain lines at an
// interval when stderr is no terminal; nothing when quiet. Data never goes here.
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace kalto::cli {

enum class ProgressStyle { Terminal, Lines, Quiet };

// Terminal when stderr is one, Lines otherwise; Quiet when asked.
ProgressStyle ChooseProgressStyle(bool quiet);

class Progress {
public:
    // `clock` gives monotonic milliseconds (tests pass their own).
    Progress(std::ostream& err, ProgressStyle style, std::function<int64_t()> clock = {});

    // Starts a task; total 0 when unknown. `unit` names what is counted ("blocks", "records").
    void Begin(const std::string& label, int64_t total, const std::string& unit);
    // `done` so far (absolute); the total may become known (or grow) on the way.
    void Update(int64_t done, int64_t total = -1);
    // Ends the task with its final count and a closing line.
    void End(bool ok);

    ProgressStyle Style() const { return style; }
    // How often Lines mode writes, and Terminal mode redraws, in milliseconds.
    int64_t lineIntervalMs = 5000;
    int64_t redrawIntervalMs = 100;

    // "1:02:03" or "2:03".
    static std::string FormatDuration(int64_t seconds);

private:
    void Draw(bool final);
    std::string Status() const;

    std::ostream& err;
    ProgressStyle style;
    std::function<int64_t()> clock;
    std::mutex mutex;
    std::string label, unit;
    int64_t total = 0, done = 0;
    int64_t startMs = 0, lastDrawMs = 0;
    int spin = 0;
    bool active = false;
};

}  // namespace kalto::cli
