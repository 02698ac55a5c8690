#pragma once
// What one captured packet was on the scale's wire: a request, an acknowledgement, a refusal, a
// data frame or other bytes, which way it went, and the frame it carried (a serial packet
// decoded back into its frame).
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/pcapng_reader.hpp"
#include "link/wire_observer.hpp"

namespace kalto {

enum class WireKind : uint8_t { Request, Acknowledged, Refused, Data, Other };

struct WireRecord {
    int64_t microseconds = 0;
    WireChannel channel = WireChannel::Udp;
    WireDirection direction = WireDirection::ToScale;
    WireKind kind = WireKind::Other;
    Endpoint host;
    Endpoint scale;
    int32_t lineSpeed = 0;
    std::vector<uint8_t> frame;  // requests and data replies: the frame's bytes as they came
    bool sumPresent = false;     // the frame reaches its sum
    bool sumGood = false;
    bool cutShort = false;      // a serial packet that ended early
    std::size_t wireBytes = 0;  // bytes that crossed the wire (the datagram's payload, the serial unit)
};

// Packets of other link types, other protocols or other ports give nothing.
std::optional<WireRecord> DecodeCaptured(const CapturedPacket& packet, uint16_t scalePort);

}  // namespace kalto
