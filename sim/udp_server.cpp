#include "sim/udp_server.hpp"

#include <algorithm>

#include "platform/system.hpp"

namespace kalto::sim {

UdpServer::UdpServer(ScaleSim& s, Endpoint l) : scale(s), service(l) {}

UdpServer::~UdpServer() { Stop(); }

void UdpServer::Start() {
    service.Start([this] { Serve(); });
}

void UdpServer::Stop() {
    service.Stop();
    elsewhere.Close();
}

std::vector<uint8_t> UdpServer::ReplyBytes(const Reply& reply, int32_t replyLength) {
    switch (reply.kind) {
        case Reply::None: return {};
        case Reply::Ack: return {ReplyAck};
        case Reply::Refuse: return {ReplyRefuse};
        case Reply::Data: break;
    }
    std::vector<uint8_t> bytes(reply.frame.begin(), reply.frame.end());
    if (replyLength >= 0) bytes.resize(static_cast<std::size_t>(replyLength), 0);
    return bytes;
}

void UdpServer::Serve() {
    std::array<uint8_t, 2048> buffer{};
    while (!service.Stopping()) {
        try {
            if (!service.socket.WaitReadable(DatagramService::IdleWaitMs)) continue;
            Endpoint from;
            const int32_t n = service.socket.Receive(buffer, from);
            if (service.Stopping()) break;
            if (n <= 0) continue;
            const auto bytes = std::span<const uint8_t>(buffer).first(static_cast<std::size_t>(n));
            if (scale.ShouldDrop()) {
                scale.LogDropped(bytes, from);
                continue;
            }
            const Reply reply = scale.Answer(bytes, from);
            Faults faults;
            {
                auto hold = scale.Lock();
                faults = scale.faults;
            }
            const std::vector<uint8_t> out = ReplyBytes(reply, faults.replyLength);
            if (out.empty()) continue;
            if (const int32_t delay = scale.NextDelayMs(); delay > 0) PauseMs(delay);
            if (faults.replyFromAddress || faults.replyFromElsewhere) {
                if (!elsewhere.IsOpen()) {
                    elsewhere.Bind(faults.replyFromAddress ? *faults.replyFromAddress : Endpoint{service.Local().address, 0});
                }
                elsewhere.SendTo(from, out);
            } else {
                service.socket.SendTo(from, out);
            }
        } catch (const SocketError&) {
            if (service.Stopping()) break;
        }
    }
}

}  // namespace kalto::sim
