/*
 * Answers clock, path, terminal and pause requests with direct libc and chrono calls; the
 * functions share no state and need no order. Wall-clock time and deadline time come from
 * different clocks, so setting the system time moves no deadline.
 */
#include "platform/system.hpp"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits.h>
#include <thread>
#include <unistd.h>

namespace kalto {

LocalDateTime ReadLocalClock() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void ShowNotice(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

void PumpMessages() {}

void PauseMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string HostExecutableFolder() {
    char path[PATH_MAX] = {};
    // readlink writes no terminating zero, so the string is built from the returned count.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string s(path, static_cast<std::size_t>(n));
    // "/opt/app/host" gives "/opt/app/", the slash kept.
    return s.substr(0, s.find_last_of('/') + 1);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kalto
