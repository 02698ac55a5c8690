#pragma once
// Progress of long work on stderr: a bar (done of total, rate, time left) or a spinner with a
// count when the total is unknown, redrawn in place on a terminal and never wider than it;
// plain lines at an interval when stderr is no terminal; nothing when quiet. Data never goes
// here.
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace kalto::cli {

// What is counted, in the singular and the plural: {"item", "items"}.
struct Noun {
    std::string one;
    std::string many;
    const std::string& For(int64_t n) const { return n == 1 ? one : many; }
    // "1 item", "12 items".
    std::string Count(int64_t n) const { return std::to_string(n) + " " + For(n); }
};

enum class ProgressStyle { Terminal, Lines, Quiet };

// Terminal when stderr is one, Lines otherwise; Quiet when asked.
ProgressStyle ChooseProgressStyle(bool quiet);

class Progress {
public:
    // `clock` gives monotonic milliseconds, `columns` the terminal's width (tests pass their own).
    Progress(std::ostream& err, ProgressStyle style, std::function<int64_t()> clock = {}, std::function<int()> columns = {});
    ~Progress();  // a task still running ends as stopped (its line closed)
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Starts a task; total 0 when unknown.
    void Begin(const std::string& label, int64_t total, const Noun& unit);
    // `done` so far (absolute); the total may become known (or grow) on the way.
    void Update(int64_t done, int64_t total = -1);
    // Ends the task with its final count and a closing line.
    void End(bool ok);

    ProgressStyle Style() const { return style; }
    // How often Lines mode writes, and Terminal mode redraws, in milliseconds.
    int64_t lineIntervalMs = 5000;
    int64_t redrawIntervalMs = 100;
    // Told every step, whatever the style (the web console streams it): the task's label, done,
    // total (0 unknown) and, at the end, finished true with ok.
    std::function<void(const std::string& label, int64_t done, int64_t total, bool finished, bool ok)> observer;

    // "1:02:03" or "2:03".
    static std::string FormatDuration(int64_t seconds);

private:
    void Draw(bool final, bool ok = true);
    std::string Status(bool final) const;

    std::ostream& err;
    ProgressStyle style;
    std::function<int64_t()> clock;
    std::function<int()> columns;
    std::mutex mutex;
    std::string label;
    Noun unit;
    int64_t total = 0, done = 0;
    int64_t startMs = 0, lastDrawMs = 0;
    int spin = 0;
    bool active = false;
    std::size_t drawnWidth = 0;  // of the line drawn last
};

}  // namespace kalto::cli
