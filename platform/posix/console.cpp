/*
 * Answers questions about the terminal and turns SIGINT into a count: the first one is only noted,
 * a later one removes the named file and ends the process.
 */
#include "platform/console.hpp"

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/interrupt_state.hpp"

namespace kalto {
namespace {

extern "C" void OnInterrupt(int) {
    if (NoteInterrupt()) return;
    // Runs inside a signal handler, so only async-signal-safe calls may stand here; exit() would
    // run atexit handlers and flush streams.
    const char* cleanup = InterruptCleanupFile();
    if (cleanup[0] != 0) ::unlink(cleanup);
    ::_exit(130);
}

}  // namespace

int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the waits of the link go on through EINTR
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace kalto
