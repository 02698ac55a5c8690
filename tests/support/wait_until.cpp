/*
 * Polls a condition against a steady-clock deadline, which wall clock changes do not move.
 */
#include "support/wait_until.hpp"

#include <chrono>
#include <thread>

namespace kalto::test {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last look after the final sleep, or with a zero timeout.
    return done();
}

}  // namespace kalto::test
