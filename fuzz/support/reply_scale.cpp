#include "support/reply_scale.hpp"

namespace kalto::fuzz {

ReplyScale::ReplyScale() {
    // Every command, every argument: answered with the fuzz input's payload.
    for (int command = 0; command < 256; ++command) {
        scale.On(static_cast<uint8_t>(command), sim::AnyArgument, [this](sim::ScaleSim&, const sim::Request& r) {
            return std::optional<sim::Reply>(sim::Reply::WithPayload(r, payload));
        });
    }
    server = std::make_unique<sim::UdpServer>(scale, ResolveHost("127.0.0.1", 0));
    server->Start();
    link.Mode = tmTCPIP;
    link.Host = "127.0.0.1";
    link.Port = server->Local().port;
    link.RetryInterval = 20;
    link.SetRetryCount(0);
}

void ReplyScale::SetReply(std::span<const uint8_t> bytes, int32_t datagramLength) {
    auto hold = scale.Lock();
    payload.assign(bytes.begin(), bytes.end());
    scale.faults.replyLength = datagramLength;
}

}  // namespace kalto::fuzz
