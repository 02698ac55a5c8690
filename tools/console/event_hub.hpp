#pragma once
// What the pages watch (the scales' states, each job's progress): the latest text of each topic
// with a version, so that a stream of server-sent events sends what changed since it last sent,
// however often it changed meanwhile.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kalto::console {

class EventHub {
public:
    struct Change {
        std::string topic;
        std::string data;
    };

    void Publish(const std::string& topic, const std::string& data);
    // Waits up to `timeout` for a topic newer than `since`; returns those changes and moves
    // `since` on. Empty on a time-out or once closed.
    std::vector<Change> Wait(uint64_t& since, std::chrono::milliseconds timeout);
    // Wakes every waiter for good (the server stops).
    void Close();
    bool Closed() const;

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    uint64_t version = 0;
    std::map<std::string, std::pair<uint64_t, std::string>> topics;
    bool closed = false;
};

}  // namespace kalto::console
