#include "sim/delayed_sends.hpp"

#include <algorithm>
#include <chrono>

#include "platform/system.hpp"

namespace kalto::sim {

void DelayedSends::Post(int32_t delayMs, std::vector<uint8_t> bytes, const Endpoint& to) {
    std::lock_guard<std::mutex> hold(mutex);
    if (stopping) return;
    const int64_t due = MonotonicMs() + std::max(delayMs, 0);
    // Kept in order of their times: a later one with a shorter delay goes before those due after it.
    auto at = std::find_if(pending.begin(), pending.end(), [due](const Pending& p) { return p.dueMs > due; });
    pending.insert(at, Pending{due, std::move(bytes), to});
    if (!worker.joinable()) worker = std::thread([this] { Run(); });
    changed.notify_all();
}

void DelayedSends::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopping = true;
        pending.clear();
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> hold(mutex);
    stopping = false;
}

void DelayedSends::Run() {
    std::unique_lock<std::mutex> hold(mutex);
    while (!stopping) {
        if (pending.empty()) {
            changed.wait(hold);
            continue;
        }
        const int64_t left = pending.front().dueMs - MonotonicMs();
        if (left > 0) {
            changed.wait_for(hold, std::chrono::milliseconds(left));
            continue;
        }
        Pending due = std::move(pending.front());
        pending.pop_front();
        hold.unlock();
        try {
            socket.SendTo(due.to, due.bytes);
        } catch (const SocketError&) {
            // The socket closed under a stopping server: the datagram is lost, as on a network.
        }
        hold.lock();
    }
}

}  // namespace kalto::sim
