#pragma once
// A bound UDP socket served by a thread of its own: the thread waits for datagrams and hands each
// to the server's handler. Stop() wakes the wait at once with a datagram to the socket, so the
// loop waits long without ever spinning.
#include <atomic>
#include <functional>
#include <span>
#include <thread>

#include "platform/udp_socket.hpp"

namespace kalto::sim {

class DatagramService {
public:
    explicit DatagramService(Endpoint at) : local(at) {}
    ~DatagramService() { Stop(); }
    DatagramService(const DatagramService&) = delete;
    DatagramService& operator=(const DatagramService&) = delete;

    using Handler = std::function<void(std::span<const uint8_t> datagram, const Endpoint& from)>;
    // Binds (throws SocketError) and hands every datagram received to onDatagram, on the service's
    // thread. A socket failure inside the handler ends only that datagram's turn.
    void Start(Handler onDatagram);
    void Stop();
    bool Stopping() const { return stopping; }
    Endpoint Local() const { return local; }

    UdpSocket socket;

private:
    void Serve(const Handler& onDatagram);

    Endpoint local;
    std::atomic<bool> stopping{false};
    std::thread worker;
};

}  // namespace kalto::sim
