/*
 * Answers datagrams with the scale's replies and applies the configured faults on the way out: a
 * reply may be dropped, held back amid junk, resized, sent from another socket, preceded by an old
 * one or followed by a copy. OnDatagram is the service's callback and runs Answer to its end, so a
 * delay there holds up the next datagram too. The count of sent replies is shared with
 * WaitRepliesSent under sentMutex.
 */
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
    // Delayed copies go out through the service's socket, so their sender stops before the service
    // does.
    later.Stop();
    service.Stop();
    elsewhere.Close();
    junk.Close();
}

std::vector<uint8_t> UdpServer::ReplyBytes(const Reply& reply, int32_t replyLength) {
    switch (reply.kind) {
        case Reply::None: return {};
        case Reply::Ack: return {ReplyAck};
        case Reply::Refuse: return {ReplyRefuse};
        case Reply::Data: break;
    }
    std::vector<uint8_t> bytes(reply.frame.begin(), reply.frame.end());
    // Cuts the frame or pads it with zeros: 10 sends ten bytes, a negative length the frame as it
    // is. 0 leaves nothing, which Answer takes as no reply.
    if (replyLength >= 0) bytes.resize(static_cast<std::size_t>(replyLength), 0);
    return bytes;
}

void UdpServer::HoldBack(int32_t delayMs, const Endpoint& to, const Faults& faults) {
    if (faults.junkEveryMs <= 0) {
        PauseMs(delayMs);
        return;
    }
    if (!junk.IsOpen()) junk.Bind(faults.junkFrom ? *faults.junkFrom : Endpoint{service.Local().address, 0});
    static constexpr uint8_t junkBytes[] = {'j', 'u', 'n', 'k', ' ', 'f', 'r', 'o', 'm', ' ', 'e', 'l', 's', 'e'};
    const int64_t until = MonotonicMs() + delayMs;
    // The time left is taken from the clock, so time spent sending does not lengthen the delay.
    // With 250 ms and junk every 100, junk leaves at about 0, 100 and 200, and the last pause is
    // 50.
    for (int64_t left = delayMs; left > 0; left = until - MonotonicMs()) {
        junk.SendTo(to, junkBytes);
        PauseMs(static_cast<int32_t>(std::min<int64_t>(left, faults.junkEveryMs)));
    }
}

void UdpServer::Observe(WireDirection direction, const Endpoint& host, const Endpoint& at, std::span<const uint8_t> bytes) {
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
        // Copied under the lock, which is released before the delay so that others can use the
        // scale meanwhile.
        auto hold = scale.Lock();
        faults = scale.faults;
    }
    ScaleSim::DataReplyPlan plan;
    if (reply.kind == Reply::Data) plan = scale.PlanDataReply(reply);
    const std::vector<uint8_t> out = ReplyBytes(reply, plan.length);
    if (out.empty()) return;
    if (const int32_t delay = scale.NextDelayMs(); delay > 0) HoldBack(delay, from, faults);
    UdpSocket* socket = &service.socket;
    Endpoint at = service.Local();
    if (faults.replyFromAddress || faults.replyFromElsewhere) {
        if (!elsewhere.IsOpen()) {
            elsewhere.Bind(faults.replyFromAddress ? *faults.replyFromAddress : Endpoint{service.Local().address, 0});
        }
        socket = &elsewhere;
        at = elsewhere.LocalEndpoint();
    }
    const auto send = [&](std::span<const uint8_t> datagram) {
        socket->SendTo(from, datagram);
        Observe(WireDirection::FromScale, from, at, datagram);
    };
    if (plan.replayFirst) send(ReplyBytes(*plan.replayFirst, -1));
    if (reply.kind == Reply::Data) {
        // Keyed by the reply's command and argument, which echo the request's.
        const uint32_t key = static_cast<uint32_t>(reply.frame[0]) << 16 | reply.frame[1] | reply.frame[2] << 8;
        // Looked up before the entry is overwritten below; the old bytes go to the host that got
        // them then, ahead of the fresh reply.
        const auto earlier = lastSent.find(key);
        if (earlier != lastSent.end() && scale.StrikeStaleReplay(reply)) {
            socket->SendTo(earlier->second.to, earlier->second.bytes);
            Observe(WireDirection::FromScale, earlier->second.to, at, earlier->second.bytes);
        }
        lastSent[key] = SentReply{out, from};
    }
    send(out);
    // A delay of 0 still makes a copy; only a negative one means none. The copy leaves from the
    // service's socket even when the reply went from elsewhere.
    if (const int32_t again = scale.DuplicateDelayMs(); again >= 0) later.Post(again, out, from);
    {
        // Counts one per answered request; replays and copies do not add to it.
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
