/*
 * Publishers overwrite a topic's latest text under one rising version shared by all topics, and
 * each waiter takes the topics whose version has passed the one it last saw.
 */
#include "tools/console/event_hub.hpp"

namespace kalto::console {

void EventHub::Publish(const std::string& topic, const std::string& data) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        topics[topic] = {++version, data};
    }
    changed.notify_all();
}

std::vector<EventHub::Change> EventHub::Wait(uint64_t& since, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, timeout, [&] { return closed || version > since; });
    std::vector<Change> out;
    if (closed) return out;
    // With `since` 4, a topic published as 5 and again as 7 is sent once, with its text of 7, and
    // `since` then becomes 7.
    for (const auto& [topic, entry] : topics) {
        if (entry.first > since) out.push_back({topic, entry.second});
    }
    since = version;
    return out;
}

void EventHub::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    changed.notify_all();
}

bool EventHub::Closed() const {
    std::lock_guard<std::mutex> lock(mutex);
    return closed;
}

}  // namespace kalto::console
