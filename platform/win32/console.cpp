/*
 * Tells whether standard input and output are consoles and how wide the window is, and decides
 * what Ctrl-C and Ctrl-Break do.
 */
#include "platform/console.hpp"

#include <windows.h>

#include "platform/interrupt_state.hpp"

namespace kalto {
namespace {

// Runs on a thread the system starts. FALSE passes other events to the next handler; TRUE lets the
// program go on.
BOOL WINAPI OnControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    if (NoteInterrupt()) return TRUE;
    const char* cleanup = InterruptCleanupFile();
    if (cleanup[0] != 0) DeleteFileA(cleanup);
    ExitProcess(130);
}

}  // namespace

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Both edges are inclusive: 0 to 119 gives 120 columns.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

bool StandardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool StandardOutputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void CatchInterrupts() { SetConsoleCtrlHandler(OnControl, TRUE); }

}  // namespace kalto
