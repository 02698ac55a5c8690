#pragma once
// A bound UDP socket served by a thread of its own. Stop() wakes the thread's wait at once with a
// datagram to the socket, so the serving loop can wait long without ever spinning.
#include <atomic>
#include <functional>
#include <thread>

#include "platform/udp_socket.hpp"

namespace kalto::sim {

class DatagramService {
public:
    explicit DatagramService(Endpoint at) : local(at) {}
    ~DatagramService() { Stop(); }
    DatagramService(const DatagramService&) = delete;
    DatagramService& operator=(const DatagramService&) = delete;

    // Binds (throws SocketError) and runs serve on the service's thread.
    void Start(std::function<void()> serve);
    void Stop();
    bool Stopping() const { return stopping; }
    Endpoint Local() const { return local; }

    // How long the serving loop waits for a datagram before it looks at Stopping() again.
    static constexpr int32_t IdleWaitMs = 1000;
    UdpSocket socket;

private:
    Endpoint local;
    std::atomic<bool> stopping{false};
    std::thread worker;
};

}  // namespace kalto::sim
