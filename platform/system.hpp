#pragma once
// Small services of the operating system that the link and the library need.
#include <cstdint>
#include <string>

namespace kalto {

struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The local wall clock.
LocalDateTime ReadLocalClock();

// Shows a modal notice to the person at the host (Windows: a message box owned by no window);
// elsewhere the text goes to the standard error stream.
void ShowNotice(const std::string& text);

// Dispatches the window messages waiting in the calling thread's queue (nothing to do on POSIX).
void PumpMessages();

// Sleeps for the given milliseconds.
void PauseMs(int32_t ms);

// The folder of the host's executable file, with a trailing separator.
std::string HostExecutableFolder();

// Reads one value of an INI-style settings file. Section and key names match without regard to
// letter case; the first occurrence wins; blanks around the value are trimmed; at most maxChars
// characters are returned. A missing file, section or key gives fallback.
std::string ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback, std::size_t maxChars);

// Whether the standard error stream is a terminal that redraws a line in place after a carriage
// return: progress is drawn there, elsewhere as plain lines. On Windows a console.
bool StandardErrorIsTerminal();

// Monotonic milliseconds, for deadlines.
int64_t MonotonicMs();

}  // namespace kalto
