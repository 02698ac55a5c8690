#include "platform/wake_signal.hpp"

#include <windows.h>

namespace kalto {

WakeSignal::WakeSignal()
    : readable(reinterpret_cast<intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))), writable(readable) {}

WakeSignal::~WakeSignal() {
    if (readable) ::CloseHandle(reinterpret_cast<HANDLE>(readable));
}

void WakeSignal::Raise() noexcept {
    if (readable) ::SetEvent(reinterpret_cast<HANDLE>(readable));
}

void WakeSignal::Clear() noexcept {
    if (readable) ::ResetEvent(reinterpret_cast<HANDLE>(readable));
}

bool WakeSignal::Raised() const noexcept {
    return readable && ::WaitForSingleObject(reinterpret_cast<HANDLE>(readable), 0) == WAIT_OBJECT_0;
}

}  // namespace kalto
