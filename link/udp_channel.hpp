#pragma once
// The UDP channel: a frame is the whole payload of one datagram, the reply one datagram from the
// scale's address. How a datagram is sent and its answer taken: link/udp_channel.cpp.
//
// Every exchange sends from a socket of its own, bound to a new port: a late, duplicated or
// replayed datagram of an earlier exchange goes to that exchange's port and never reaches this
// one. The sockets come from the channel's SocketSupply (link/socket_supply.hpp), which makes
// and closes them on a thread of its own.
#include <optional>
#include <string>

#include "link/channel.hpp"
#include "link/socket_supply.hpp"
#include "platform/udp_socket.hpp"

namespace kalto {

class UdpChannel final : public Channel {
public:
    void Open(const std::string&) override { CloseAll(); }
    void Close() override { CloseAll(); }
    void SetSpeed(int32_t) override {}
    int32_t Speed() const override { return 0; }
    int32_t Exchange(ExchangeKind kind, std::span<const uint8_t> frame, const RetryPolicy& policy,
                     ExchangeContext& core) override;

private:
    // The scale's endpoint for the next datagram: a numeric address is read once for as long as
    // it stays the target; a name is resolved at every send (it may move to another address).
    Endpoint ScaleEndpoint(const std::string& host, int32_t port);
    // Waits for this attempt's answer until the deadline; true with its outcome in result.
    bool AwaitAnswer(const Endpoint& scale, int64_t deadlineMs, ExchangeContext& core, int32_t& result);
    // Shows a datagram to the context's wire observer, when one is set.
    void Observe(const ExchangeContext& core, WireDirection direction, const Endpoint& scale, std::span<const uint8_t> bytes);

    void CloseAll() {
        socket.Close();
        supply.Clear();
    }

    UdpSocket socket;  // the exchange's (kept after it, for the captures' local address)
    SocketSupply supply;
    std::string numericHost;
    int32_t numericPort = -1;
    std::optional<Endpoint> numeric;
};

}  // namespace kalto
