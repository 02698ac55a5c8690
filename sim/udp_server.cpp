#include "sim/udp_server.hpp"

#include <algorithm>

#include "platform/system.hpp"

namespace kalto::sim {

namespace {
constexpr int32_t IdleWaitMs = 1000;  // Stop() wakes the wait at once with a datagram of its own
}

UdpServer::UdpServer(ScaleSim& s, Endpoint l) : scale(s), local(l) {}

UdpServer::~UdpServer() { Stop(); }

void UdpServer::Start() {
    socket.Bind(local);
    local = socket.LocalEndpoint();
    stopping = false;
    worker = std::thread([this] { Serve(); });
}

void UdpServer::Stop() {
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
    while (!stopping) {
        try {
            if (!socket.WaitReadable(IdleWaitMs)) continue;
            Endpoint from;
            const int32_t n = socket.Receive(buffer, from);
            if (stopping) break;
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
                    elsewhere.Bind(faults.replyFromAddress ? *faults.replyFromAddress : Endpoint{local.address, 0});
                }
                elsewhere.SendTo(from, out);
            } else {
                socket.SendTo(from, out);
            }
        } catch (const SocketError&) {
            if (stopping) break;
        }
    }
}

}  // namespace kalto::sim
