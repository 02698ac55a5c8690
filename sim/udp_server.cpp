#include "sim/udp_server.hpp"

#include <algorithm>
#include <chrono>

#include "platform/system.hpp"

namespace kalto::sim {

UdpServer::UdpServer(ScaleSim& s, Endpoint l) : scale(s), service(l) {}

UdpServer::~UdpServer() { Stop(); }

void UdpServer::Start() {
    service.Start([this](std::span<const uint8_t> d, const Endpoint& from) { OnDatagram(d, from); });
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

void UdpServer::Observe(WireDirection direction, const Endpoint& host, const Endpoint& at,
                        std::span<const uint8_t> bytes) {
    if (wire) wire->Observe({WireChannel::Udp, direction, bytes, host, at, 0});
}

void UdpServer::OnDatagram(std::span<const uint8_t> bytes, const Endpoint& from) {
    Observe(WireDirection::ToScale, from, service.Local(), bytes);
    Answer(bytes, from);
    if (wire) wire->ExchangeEnded();
}

void UdpServer::Answer(std::span<const uint8_t> bytes, const Endpoint& from) {
    if (scale.ShouldDrop()) {
        scale.LogDropped(bytes, from);
        return;
    }
    const Reply reply = scale.Answer(bytes, from);
    Faults faults;
    {
        auto hold = scale.Lock();
        faults = scale.faults;
    }
    const std::vector<uint8_t> out = ReplyBytes(reply, faults.replyLength);
    if (out.empty()) return;
    if (const int32_t delay = scale.NextDelayMs(); delay > 0) PauseMs(delay);
    if (faults.replyFromAddress || faults.replyFromElsewhere) {
        if (!elsewhere.IsOpen()) {
            elsewhere.Bind(faults.replyFromAddress ? *faults.replyFromAddress : Endpoint{service.Local().address, 0});
        }
        elsewhere.SendTo(from, out);
        Observe(WireDirection::FromScale, from, elsewhere.LocalEndpoint(), out);
    } else {
        service.socket.SendTo(from, out);
        Observe(WireDirection::FromScale, from, service.Local(), out);
    }
    {
        std::lock_guard<std::mutex> hold(sentMutex);
        ++repliesSent;
    }
    sentChanged.notify_all();
}

bool UdpServer::WaitRepliesSent(std::size_t count, int32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(sentMutex);
    return sentChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return repliesSent >= count; });
}

}  // namespace kalto::sim
