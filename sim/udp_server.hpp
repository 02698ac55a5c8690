#pragma once
// The scale side of UDP: one thread that receives frames on an address and port, asks the
// simulated scale for the answer and sends it back.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include "link/wire_observer.hpp"
#include "sim/datagram_service.hpp"
#include "sim/delayed_sends.hpp"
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

    // Waits until this many replies have gone out since Start (or timeoutMs has passed); whether
    // they have. A test waits on it for a late reply to be in the link's socket.
    bool WaitRepliesSent(std::size_t count, int32_t timeoutMs);

    // Bytes of the reply as they go on the wire (faults that shape the bytes applied).
    static std::vector<uint8_t> ReplyBytes(const Reply& reply, int32_t replyLength);

private:
    void OnDatagram(std::span<const uint8_t> datagram, const Endpoint& from);
    void Answer(std::span<const uint8_t> datagram, const Endpoint& from);
    void Observe(WireDirection direction, const Endpoint& host, const Endpoint& scale, std::span<const uint8_t> bytes);
    // Waits before a delayed reply; another sender's junk reaches the host meanwhile when asked.
    void HoldBack(int32_t delayMs, const Endpoint& to, const Faults& faults);

    ScaleSim& scale;
    DatagramService service;
    UdpSocket elsewhere;
    UdpSocket junk;
    std::mutex sentMutex;
    std::condition_variable sentChanged;
    std::size_t repliesSent = 0;
    std::shared_ptr<WireObserver> wire;
    // The data reply last sent for each command and argument, and where it went (replayStale).
    struct SentReply {
        std::vector<uint8_t> bytes;
        Endpoint to;
    };
    std::map<uint32_t, SentReply> lastSent;  // only the serving thread touches it
    DelayedSends later{service.socket};      // the network's second copies (duplicateAfterMs)
};

}  // namespace kalto::sim
