#include "platform/console.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kalto {
namespace {

std::atomic<int> interrupts{0};
// Written before the handler can need it, read only by the handler.
char cleanupPath[4096] = {0};

extern "C" void OnInterrupt(int) {
    if (interrupts.fetch_add(1) == 0) return;
    if (cleanupPath[0] != 0) ::unlink(cleanupPath);
    ::_exit(130);
}

}  // namespace

int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the waits of the link go on through EINTR
    sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() { return interrupts.load() > 0; }
void ClearInterrupt() { interrupts = 0; }

void SetInterruptCleanupPath(const std::string& path) {
    // The handler may read the buffer at any moment: the first byte goes in last.
    cleanupPath[0] = 0;
    const std::size_t n = std::min(path.size(), sizeof cleanupPath - 1);
    if (n == 0) return;
    std::memcpy(cleanupPath + 1, path.data() + 1, n - 1);
    cleanupPath[n] = 0;
    cleanupPath[0] = path[0];
}

}  // namespace kalto
