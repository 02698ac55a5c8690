#pragma once
// The scale side of UDP: one thread that receives frames on an address and port, asks the
// simulated scale for the answer and sends it back.
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "sim/scale_sim.hpp"
#include "sim/datagram_service.hpp"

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

    // Waits until this many replies have gone out since Start (or timeoutMs has passed); whether
    // they have. A test waits on it for a late reply to be in the link's socket.
    bool WaitRepliesSent(std::size_t count, int32_t timeoutMs);

    // Bytes of the reply as they go on the wire (faults that shape the bytes applied).
    static std::vector<uint8_t> ReplyBytes(const Reply& reply, int32_t replyLength);

private:
    void OnDatagram(std::span<const uint8_t> datagram, const Endpoint& from);

    ScaleSim& scale;
    DatagramService service;
    UdpSocket elsewhere;
    std::mutex sentMutex;
    std::condition_variable sentChanged;
    std::size_t repliesSent = 0;
};

}  // namespace kalto::sim
