#pragma once
// Datagrams a simulated network delivers later: each is sent from the given socket once its
// time has come, on a thread of its own that sleeps until the next one is due (never spins).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/udp_socket.hpp"

namespace kalto::sim {

class DelayedSends {
public:
    explicit DelayedSends(UdpSocket& from) : socket(from) {}
    ~DelayedSends() { Stop(); }
    DelayedSends(const DelayedSends&) = delete;
    DelayedSends& operator=(const DelayedSends&) = delete;

    // Sends bytes to `to` after delayMs (the thread starts with the first one).
    void Post(int32_t delayMs, std::vector<uint8_t> bytes, const Endpoint& to);
    // Drops what is not yet sent and ends the thread.
    void Stop();

private:
    struct Pending {
        int64_t dueMs;
        std::vector<uint8_t> bytes;
        Endpoint to;
    };
    void Run();

    UdpSocket& socket;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Pending> pending;  // in the order they fall due (one delay for all)
    bool stopping = false;
    std::thread worker;
};

}  // namespace kalto::sim
