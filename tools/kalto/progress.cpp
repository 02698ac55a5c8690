#include "tools/kalto/progress.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/console.hpp"
#include "platform/system.hpp"

namespace kalto::cli {

namespace {
// Below this a rate or a time left says nothing yet.
constexpr int64_t MinimumForRateMs = 1000;
constexpr int BarMax = 30;
// With less room than this the bar is left out and the text stands alone.
constexpr int BarMin = 10;
}  // namespace

ProgressStyle ChooseProgressStyle(bool quiet) {
    if (quiet) return ProgressStyle::Quiet;
    return StandardErrorIsTerminal() ? ProgressStyle::Terminal : ProgressStyle::Lines;
}

Progress::Progress(std::ostream& e, ProgressStyle s, std::function<int64_t()> c, std::function<int()> w)
    : err(e),
      style(s),
      clock(c ? std::move(c) : std::function<int64_t()>(MonotonicMs)),
      columns(w ? std::move(w) : std::function<int()>(TerminalColumns)) {}

// After a normal End this does nothing, since the task is no longer active.
Progress::~Progress() { End(false); }

std::string Progress::FormatDuration(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

void Progress::Begin(const std::string& l, int64_t t, const Noun& u) {
    std::lock_guard<std::mutex> lock(mutex);
    label = l;
    unit = u;
    total = t;
    done = 0;
    spin = 0;
    drawnWidth = 0;
    startMs = clock();
    lastDrawMs = startMs;
    active = true;
    if (observer) observer(label, 0, total, false, true);
}

void Progress::Update(int64_t d, int64_t t) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!active) return;
    done = d;
    if (t >= 0) total = t;
    if (observer) observer(label, done, total, false, true);
    const int64_t now = clock();
    const int64_t interval = style == ProgressStyle::Lines ? lineIntervalMs : redrawIntervalMs;
    if (now - lastDrawMs < interval) return;
    lastDrawMs = now;
    Draw(false);
}

void Progress::End(bool ok) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!active) return;
    active = false;
    if (observer) observer(label, done, total, true, ok);
    if (style == ProgressStyle::Quiet) return;
    Draw(true, ok);
    if (style == ProgressStyle::Terminal) err << "\n";
    err.flush();
}

std::string Progress::Status(bool final) const {
    const int64_t elapsedMs = clock() - startMs;
    const double seconds = static_cast<double>(elapsedMs) / 1000.0;
    const bool timed = elapsedMs >= MinimumForRateMs && done > 0;
    const double rate = timed ? static_cast<double>(done) / seconds : 0.0;
    char rateText[64] = "";
    if (timed) std::snprintf(rateText, sizeof rateText, ", %.*f %s/s", rate < 10 ? 1 : 0, rate, unit.many.c_str());
    std::string text;
    if (total > 0) {
        const int percent = static_cast<int>(std::min(done, total) * 100 / total);
        text = std::to_string(done) + "/" + std::to_string(total) + " " + unit.For(total) + " (" + std::to_string(percent) +
               "%)";
        if (final) return text + " in " + FormatDuration(static_cast<int64_t>(seconds));
        text += rateText;
        if (timed && done < total)
            text += ", " + FormatDuration(static_cast<int64_t>(static_cast<double>(total - done) / rate + 0.5)) + " left";
    } else {
        text = unit.Count(done);
        if (final) return text + " in " + FormatDuration(static_cast<int64_t>(seconds));
        text += rateText;
    }
    return text;
}

void Progress::Draw(bool final, bool ok) {
    if (style == ProgressStyle::Quiet) return;
    const std::string status = Status(final) + (final ? (ok ? ", done" : ", stopped") : "");
    if (style == ProgressStyle::Lines) {
        err << label << ": " << status << "\n";
        err.flush();
        return;
    }
    // One column short of the width: a line that fills the last column wraps on some terminals.
    const int width = std::max(20, columns()) - 1;
    std::string line = label + " ";
    const int room = width - static_cast<int>(line.size() + status.size()) - 3;
    if (total > 0 && room >= BarMin) {
        const int bar = std::min(BarMax, room);
        const int filled = static_cast<int>(std::min(done, total) * bar / total);
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(bar - filled), '.') + "] ";
    } else if (total <= 0 && !final) {
        static constexpr char Spinner[] = "|/-\\";
        line += std::string(1, Spinner[spin++ % 4]) + " ";
    } else {
        line.back() = ':';
        line += ' ';
    }
    line += status;
    if (static_cast<int>(line.size()) > width) line.resize(static_cast<std::size_t>(width));
    // Spaces clear what a longer earlier line left: no escape sequence, so that every console
    // (one without virtual-terminal processing too) shows the line as drawn.
    const std::size_t shown = line.size();
    if (shown < drawnWidth) line.append(drawnWidth - shown, ' ');
    drawnWidth = shown;
    err << "\r" << line;
    err.flush();
}

}  // namespace kalto::cli
