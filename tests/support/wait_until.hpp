#pragma once
// Waiting for a condition another thread or process brings about: polled with short sleeps (never
// a spin), ending as soon as it holds, bounded by a deadline wide enough for a loaded machine.
#include <functional>

namespace kalto::test {

// Polls `done` every 20 ms until it holds or timeoutMs has passed; whether it held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

}  // namespace kalto::test
