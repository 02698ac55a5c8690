#pragma once
// The link's one seam for diagnostics: every datagram and every run of serial bytes that crosses
// the wire is shown to an observer, and the end of each exchange (one primitive's call) is
// announced, so a capture can write through a buffer and flush between exchanges. The seam is
// told which way the bytes went in the protocol's terms, so the link and the simulated scale
// use the same observer.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/udp_socket.hpp"

namespace kalto {

enum class WireChannel : uint8_t { Udp, Serial };
enum class WireDirection : uint8_t { ToScale, FromScale };

struct WireUnit {
    WireChannel channel = WireChannel::Udp;
    WireDirection direction = WireDirection::ToScale;
    std::span<const uint8_t> bytes;
    // UDP: the host's and the scale's side of the datagram.
    Endpoint host;
    Endpoint scale;
    // Serial: the line's speed in baud while the bytes crossed it.
    int32_t lineSpeed = 0;
};

class WireObserver {
public:
    virtual ~WireObserver() = default;
    // Called on the thread that sent or received the bytes; the span is valid only for the call.
    // Serial bytes may come in any chunks (as the port delivered them).
    virtual void Observe(const WireUnit& unit) = 0;
    virtual void ExchangeEnded() = 0;
};

}  // namespace kalto
