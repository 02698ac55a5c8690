#include "tools/kalto/progress.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/system.hpp"

namespace kalto::cli {

ProgressStyle ChooseProgressStyle(bool quiet) {
    if (quiet) return ProgressStyle::Quiet;
    return StandardErrorIsTerminal() ? ProgressStyle::Terminal : ProgressStyle::Lines;
}

Progress::Progress(std::ostream& e, ProgressStyle s, std::function<int64_t()> c)
    : err(e), style(s), clock(c ? std::move(c) : std::function<int64_t()>(MonotonicMs)) {}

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

void Progress::Begin(const std::string& l, int64_t t, const std::string& u) {
    std::lock_guard<std::mutex> lock(mutex);
    label = l;
    unit = u;
    total = t;
    done = 0;
    spin = 0;
    startMs = clock();
    lastDrawMs = startMs;
    active = true;
}

void Progress::Update(int64_t d, int64_t t) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!active) return;
    done = d;
    if (t >= 0) total = t;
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
    if (style == ProgressStyle::Quiet) return;
    Draw(true);
    if (style == ProgressStyle::Terminal) err << "\n";
    if (!ok && style == ProgressStyle::Lines) err << label << ": stopped\n";
    err.flush();
}

std::string Progress::Status() const {
    const double seconds = static_cast<double>(clock() - startMs) / 1000.0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char text[160];
    if (total > 0) {
        const int percent = static_cast<int>(done * 100 / total);
        const int64_t left = rate > 0 ? static_cast<int64_t>(static_cast<double>(total - done) / rate + 0.5) : -1;
        std::snprintf(text, sizeof text, "%lld/%lld %s (%d%%), %.1f/s, %s left", static_cast<long long>(done),
                      static_cast<long long>(total), unit.c_str(), percent, rate,
                      left < 0 ? "?" : FormatDuration(left).c_str());
    } else {
        std::snprintf(text, sizeof text, "%lld %s, %.1f/s", static_cast<long long>(done), unit.c_str(), rate);
    }
    return text;
}

void Progress::Draw(bool final) {
    if (style == ProgressStyle::Quiet) return;
    if (style == ProgressStyle::Lines) {
        err << label << ": " << Status() << (final ? ", done" : "") << "\n";
        err.flush();
        return;
    }
    std::string line = "\r" + label + " ";
    if (total > 0) {
        constexpr int Width = 30;
        const int filled = static_cast<int>(std::min(done, total) * Width / total);
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(Width - filled), '.') + "] ";
    } else {
        static constexpr char Spinner[] = "|/-\\";
        line += final ? "  " : std::string(1, Spinner[spin++ % 4]) + " ";
    }
    line += Status() + "\x1b[K";  // clear what a longer earlier line left
    err << line;
    err.flush();
}

}  // namespace kalto::cli
