#include "platform/interrupt_state.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/console.hpp"

namespace kalto {
namespace {

std::atomic<int> interrupts{0};
// Written before the handler can need it, read only by the handler.
char cleanupPath[4096] = {0};

}  // namespace

bool NoteInterrupt() { return interrupts.fetch_add(1) == 0; }
const char* InterruptCleanupFile() { return cleanupPath; }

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
