#include "platform/console.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kalto {
namespace {

std::atomic<int> interrupts{0};
char cleanupPath[MAX_PATH] = {0};

BOOL WINAPI OnControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    if (interrupts.fetch_add(1) == 0) return TRUE;
    if (cleanupPath[0] != 0) DeleteFileA(cleanupPath);
    ExitProcess(130);
}

}  // namespace

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

bool StandardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void CatchInterrupts() { SetConsoleCtrlHandler(OnControl, TRUE); }
bool InterruptRequested() { return interrupts.load() > 0; }
void ClearInterrupt() { interrupts = 0; }

void SetInterruptCleanupPath(const std::string& path) {
    cleanupPath[0] = 0;
    const std::size_t n = std::min(path.size(), sizeof cleanupPath - 1);
    if (n == 0) return;
    std::memcpy(cleanupPath + 1, path.data() + 1, n - 1);
    cleanupPath[n] = 0;
    cleanupPath[0] = path[0];
}

}  // namespace kalto
