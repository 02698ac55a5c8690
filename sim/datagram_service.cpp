/*
 * Runs a bound socket on a worker thread that passes each non-empty datagram to the handler. Start
 * binds and launches the thread; Stop sets the flag, wakes the wait, joins, then closes the
 * socket.
 */
#include "sim/datagram_service.hpp"

#include <array>

namespace kalto::sim {

namespace {
constexpr int32_t IdleWaitMs = 1000;  // Stop() ends the wait sooner
}

void DatagramService::Start(Handler onDatagram) {
    socket.Bind(local);
    // With port 0 the system picks the port; Stop needs the real one to reach this socket.
    local = socket.LocalEndpoint();
    stopping = false;
    worker = std::thread([this, handler = std::move(onDatagram)] { Serve(handler); });
}

void DatagramService::Serve(const Handler& onDatagram) {
    std::array<uint8_t, 2048> buffer{};
    while (!stopping) {
        try {
            // The wait and the receive in one call: the idle wait needs no precision.
            Endpoint from;
            const std::optional<int32_t> n = socket.AwaitDatagram(buffer, from, IdleWaitMs);
            if (stopping) break;
            if (n && *n > 0) onDatagram(std::span<const uint8_t>(buffer).first(static_cast<std::size_t>(*n)), from);
        } catch (const SocketError&) {
            if (stopping) break;
        }
    }
}

void DatagramService::Stop() {
    if (!worker.joinable()) return;
    // Set before the wake-up datagram, or the loop could take it for traffic and wait again.
    stopping = true;
    try {
        UdpSocket waker;
        const uint8_t nothing = 0;
        waker.SendTo(local, std::span(&nothing, 1));
    } catch (const SocketError&) {
    }
    worker.join();
    socket.Close();
}

}  // namespace kalto::sim
