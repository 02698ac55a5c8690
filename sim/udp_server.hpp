#pragma once
// The scale side of UDP: one thread that receives frames on an address and port, asks the
// simulated scale for the answer and sends it back.
#include <atomic>
#include <memory>
#include <thread>

#include "link/wire_observer.hpp"
#include "sim/datagram_service.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {

class UdpServer {
public:
    UdpServer(ScaleSim& scale, Endpoint local);
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    void Start();  // binds (throws SocketError) and starts answering
    void Stop();
    Endpoint Local() const { return service.Local(); }
    // Every datagram received and sent is shown to this observer (a capture); set before Start.
    void SetWireObserver(std::shared_ptr<WireObserver> observer) { wire = std::move(observer); }

    // Bytes of the reply as they go on the wire (faults that shape the bytes applied).
    static std::vector<uint8_t> ReplyBytes(const Reply& reply, int32_t replyLength);

private:
    void OnDatagram(std::span<const uint8_t> datagram, const Endpoint& from);
    void Answer(std::span<const uint8_t> datagram, const Endpoint& from);
    void Observe(WireDirection direction, const Endpoint& host, const Endpoint& scale, std::span<const uint8_t> bytes);

    ScaleSim& scale;
    DatagramService service;
    UdpSocket elsewhere;
    std::shared_ptr<WireObserver> wire;
};

}  // namespace kalto::sim
