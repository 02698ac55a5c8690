#pragma once
// Sockets bound to new ports for a UDP channel, made and closed on a thread of the supply's own
// while the channel's exchanges run, so that a port of its own costs an exchange nothing but a
// hand-over. The thread starts with the first request and ends after a second without one (an
// idle link holds no thread). When the stock is empty a socket is made on the caller's thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/udp_socket.hpp"

namespace kalto {

class SocketSupply {
public:
    SocketSupply() = default;
    ~SocketSupply();
    SocketSupply(const SocketSupply&) = delete;
    SocketSupply& operator=(const SocketSupply&) = delete;

    // A socket bound to a port no socket of this supply had a moment before. Throws SocketError
    // when one has to be made here and cannot be.
    UdpSocket Take();
    // A socket done with: closed on the supply's thread (at once when it runs no thread).
    void Return(UdpSocket used);
    // Drops the stock and the sockets still to close (all closed), ends the thread.
    void Clear();

private:
    void Run();
    void StartIfIdle();  // with the mutex held

    static constexpr std::size_t StockSize = 8;
    static constexpr int32_t IdleEndMs = 1000;

    std::mutex mutex;
    std::condition_variable work;
    std::deque<UdpSocket> stock;
    std::deque<UdpSocket> toClose;
    bool running = false;
    bool stopping = false;
    std::thread worker;
};

}  // namespace kalto
