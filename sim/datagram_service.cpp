#include "sim/datagram_service.hpp"

namespace kalto::sim {

void DatagramService::Start(std::function<void()> serve) {
    socket.Bind(local);
    local = socket.LocalEndpoint();
    stopping = false;
    worker = std::thread(std::move(serve));
}

void DatagramService::Stop() {
    if (!worker.joinable()) return;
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
