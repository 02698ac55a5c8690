#include "capture/wire_records.hpp"

#include <span>

#include "capture/pcapng_format.hpp"
#include "link/frame.hpp"
#include "link/packet.hpp"

namespace kalto {
namespace {

constexpr uint8_t IpVersion4 = 4;
constexpr std::size_t Ipv4MinimumHeader = 20;
// A packet through the sum's high bits (bytes 0..299) can be decoded, its end byte missing or not.
constexpr std::size_t DecodableBytes = PacketReplySize - 1;

// High byte first, as network headers have it. Neither reader checks bounds, so callers must test
// the size beforehand.
uint16_t Big16(std::span<const uint8_t> b, std::size_t o) { return static_cast<uint16_t>((b[o] << 8) | b[o + 1]); }
uint32_t Big32(std::span<const uint8_t> b, std::size_t o) {
    return (static_cast<uint32_t>(Big16(b, o)) << 16) | Big16(b, o + 2);
}

void Classify(WireRecord& r, std::span<const uint8_t> unit) {
    if (r.direction == WireDirection::ToScale) {
        r.kind = WireKind::Request;
    } else if (!unit.empty() && unit[0] == ReplyAck) {
        r.kind = WireKind::Acknowledged;
    } else if (!unit.empty() && unit[0] == ReplyRefuse) {
        r.kind = WireKind::Refused;
    } else {
        r.kind = WireKind::Data;
    }
}

void CheckSum(WireRecord& r) {
    r.sumPresent = r.frame.size() >= FrameSize;
    if (!r.sumPresent) return;
    // Low byte first: 0x34 0x12 gives 0x1234. A frame too short to hold its sum has already
    // returned with sumGood false, so sumGood means something only together with sumPresent.
    const auto given = static_cast<uint16_t>(r.frame[FrameSumOffset] | (r.frame[FrameSumOffset + 1] << 8));
    r.sumGood = given == FrameSum(r.frame);
}

std::optional<WireRecord> FromDatagram(const CapturedPacket& p, uint16_t scalePort) {
    const std::span<const uint8_t> b(p.bytes);
    if (b.size() < Ipv4MinimumHeader || (b[0] >> 4) != IpVersion4 || b[9] != pcapng::ProtocolUdp) return std::nullopt;
    // The low nibble counts 32-bit words: 0x45 gives 5 x 4 = 20 bytes. Options make the header
    // longer, so the place of the UDP header has to be computed.
    const std::size_t ipHeader = static_cast<std::size_t>(b[0] & 0x0F) * 4;
    if (ipHeader < Ipv4MinimumHeader || b.size() < ipHeader + pcapng::UdpHeaderSize) return std::nullopt;
    const Endpoint source{Big32(b, 12), Big16(b, ipHeader)};
    const Endpoint destination{Big32(b, 16), Big16(b, ipHeader + 2)};
    WireRecord r;
    r.microseconds = p.microseconds;
    r.channel = WireChannel::Udp;
    if (destination.port == scalePort) {
        r.direction = WireDirection::ToScale;
        r.host = source;
        r.scale = destination;
    } else if (source.port == scalePort) {
        r.direction = WireDirection::FromScale;
        r.host = destination;
        r.scale = source;
    } else {
        return std::nullopt;
    }
    const std::size_t udpLength = Big16(b, ipHeader + 4);
    const std::size_t available = b.size() - ipHeader - pcapng::UdpHeaderSize;
    // The UDP length cuts off bytes that follow the datagram: 269 leaves 261 of payload. A length
    // below the header's own size is disregarded, and a truncated capture limits n to the bytes
    // there are.
    const std::size_t n = udpLength >= pcapng::UdpHeaderSize ? std::min(udpLength - pcapng::UdpHeaderSize, available)
                                                             : available;
    const auto unit = b.subspan(ipHeader + pcapng::UdpHeaderSize, n);
    if (unit.empty()) return std::nullopt;
    r.wireBytes = unit.size();
    Classify(r, unit);
    if (r.kind == WireKind::Request || r.kind == WireKind::Data) {
        r.frame.assign(unit.begin(), unit.end());
        CheckSum(r);
    }
    return r;
}

std::optional<WireRecord> FromSerial(const CapturedPacket& p) {
    const std::span<const uint8_t> b(p.bytes);
    if (b.size() < pcapng::SerialHeaderSize) return std::nullopt;
    const std::size_t header = b[pcapng::SerialLengthOffset];
    if (header < pcapng::SerialHeaderSize || header > b.size()) return std::nullopt;
    WireRecord r;
    r.microseconds = p.microseconds;
    r.channel = WireChannel::Serial;
    r.direction = b[pcapng::SerialDirectionOffset] == pcapng::DirectionToScale ? WireDirection::ToScale
                                                                               : WireDirection::FromScale;
    r.cutShort = (b[pcapng::SerialFlagsOffset] & pcapng::FlagCutShort) != 0;
    for (std::size_t i = 0; i < 4; ++i) {
        r.lineSpeed |= static_cast<int32_t>(b[pcapng::SerialSpeedOffset + i]) << (8 * i);
    }
    const auto unit = b.subspan(header);
    if (unit.empty()) return std::nullopt;
    r.wireBytes = unit.size();
    if (unit[0] == PacketStart && unit.size() >= DecodableBytes) {
        Classify(r, unit);
        r.frame.resize(FrameSize);
        r.sumPresent = true;
        r.sumGood = !DecodePacket(unit, r.frame);
    } else if (r.direction == WireDirection::FromScale && (unit[0] == ReplyAck || unit[0] == ReplyRefuse)) {
        Classify(r, unit);
    } else {
        r.kind = WireKind::Other;
    }
    return r;
}

}  // namespace

std::optional<WireRecord> DecodeCaptured(const CapturedPacket& packet, uint16_t scalePort) {
    if (packet.linkType == pcapng::LinkTypeRawIp) return FromDatagram(packet, scalePort);
    if (packet.linkType == pcapng::LinkTypeSerial) return FromSerial(packet);
    return std::nullopt;
}

}  // namespace kalto
