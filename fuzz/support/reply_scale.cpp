/*
 * Answers requests on a loopback UDP link with queued payloads. The constructor registers one
 * handler for all 256 commands, then starts the server and aims the link at it. Between inputs the
 * setters replace the queue and its cursor, which the handler reads afresh at each request.
 */
#include "support/reply_scale.hpp"

#include <algorithm>

namespace kalto::fuzz {

ReplyScale::ReplyScale() {
    // Every command, every argument: answered with the next payload the fuzz input gives.
    for (int command = 0; command < 256; ++command) {
        // The handler captures this, so the object must stay at one address while the server runs.
        scale.On(static_cast<uint8_t>(command), sim::AnyArgument, [this](sim::ScaleSim&, const sim::Request& r) {
            if (next >= replies.size() && silentAfterRun) return std::optional<sim::Reply>(sim::Reply{});
            // With two queued replies, requests one and two take them, next stays at 2, and later
            // requests get tail.
            const Payload& p = next < replies.size() ? replies[next++] : tail;
            return std::optional<sim::Reply>(sim::Reply::WithPayload(r, p));
        });
    }
    // Port 0 lets the system pick a free port, which PointAt reads back from the server.
    server = std::make_unique<sim::UdpServer>(scale, ResolveHost("127.0.0.1", 0));
    server->Start();
    PointAt(link, *server, 20);
}

void PointAt(TCorvoComm& link, const sim::UdpServer& server, int32_t retryInterval) {
    link.Mode = tmTCPIP;
    link.Host = "127.0.0.1";
    link.Port = server.Local().port;
    link.RetryInterval = retryInterval;
    link.SetRetryCount(0);
}

void ReplyScale::SetReply(std::span<const uint8_t> bytes, int32_t datagramLength) {
    SetReplies({}, Payload(bytes.begin(), bytes.end()), datagramLength);
}

void ReplyScale::SetReplies(std::vector<Payload> run, Payload last, int32_t datagramLength) {
    {
        auto hold = scale.Lock();
        replies = std::move(run);
        next = 0;
        tail = std::move(last);
        silentAfterRun = false;
        scale.faults.replyLength = datagramLength;
    }
    scale.ClearReceived();
}

void ReplyScale::SetRepliesThenSilence(std::vector<Payload> run, int32_t datagramLength) {
    SetReplies(std::move(run), {}, datagramLength);
    auto hold = scale.Lock();
    // Set after SetReplies, which clears this flag.
    silentAfterRun = true;
}

// Three bytes leave 253 of fill; 300 are cut to 256.
ReplyScale::Payload Block(std::span<const uint8_t> bytes, uint8_t fill) {
    ReplyScale::Payload block(PayloadSize, fill);
    std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
    return block;
}

}  // namespace kalto::fuzz
