/*
 * Turns observed datagrams and serial bytes into pcapng packets and writes them to a file. Observe
 * builds packets in the writer's buffer, serial bytes passing first through the assembler of their
 * direction. ExchangeEnded makes the built blocks ready, and WriteReady swaps them out and writes
 * them, called from the background thread, the exchange's own thread or Flush. mutex guards the
 * building and fileMutex the writing; where both are held, fileMutex is taken first. What goes to
 * the scale passes through login code masking before its packet is built.
 */
#include "capture/capture_file.hpp"

#include <array>
#include <chrono>

#include "capture/login_mask.hpp"
#include "capture/pcapng_format.hpp"

namespace kalto {
namespace {

constexpr uint8_t IpVersionAndLength = 0x45;  // IPv4, five 32-bit words of header
constexpr uint8_t TimeToLive = 64;
constexpr uint16_t DontFragment = 0x4000;

int64_t NowMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void PutBig16(std::span<uint8_t> at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

void PutBig32(std::span<uint8_t> at, uint32_t v) {
    PutBig16(at, static_cast<uint16_t>(v >> 16));
    PutBig16(at.subspan(2), static_cast<uint16_t>(v));
}

// Adds big-endian 16-bit words and folds the carries back in: a sum of 0x2A3F1 becomes 0xA3F1 + 2
// = 0xA3F3, and its complement 0x5C0C is the result. An odd last byte is left out, so the length
// has to be even.
uint16_t InternetChecksum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += static_cast<uint32_t>((bytes[i] << 8) | bytes[i + 1]);
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

//   IPv4 header (20 bytes)                     UDP header (8 bytes)
//   0 version/length  2 total length           20 source port   22 destination port
//   4 identification  6 flags (don't fragment) 24 length        26 sum (0: none)
//   8 time to live    9 protocol  10 sum  12 source  16 destination
using DatagramHead = std::array<uint8_t, pcapng::Ipv4HeaderSize + pcapng::UdpHeaderSize>;

DatagramHead BuildHead(const Endpoint& from, const Endpoint& to, std::size_t payload, uint16_t identification) {
    DatagramHead h{};
    const std::span<uint8_t> s(h);
    h[0] = IpVersionAndLength;
    // For a payload of 261 bytes this is 28 + 261 = 289, stored as 0x01 0x21.
    PutBig16(s.subspan(2), static_cast<uint16_t>(h.size() + payload));
    PutBig16(s.subspan(4), identification);
    PutBig16(s.subspan(6), DontFragment);
    h[8] = TimeToLive;
    h[9] = pcapng::ProtocolUdp;
    PutBig32(s.subspan(12), from.address);
    PutBig32(s.subspan(16), to.address);
    // The sum needs the other header fields in place and its own two bytes still zero, so this
    // comes after the addresses.
    PutBig16(s.subspan(10), InternetChecksum(s.first(pcapng::Ipv4HeaderSize)));
    PutBig16(s.subspan(20), from.port);
    PutBig16(s.subspan(22), to.port);
    PutBig16(s.subspan(24), static_cast<uint16_t>(pcapng::UdpHeaderSize + payload));
    return h;
}

}  // namespace

CaptureFile::CaptureFile(const std::string& path, std::string_view side, CaptureOptions o)
    : options(o),
      writer(path, side, o.append),
      toScale([this](const SerialUnit& u) { WriteSerial(WireDirection::ToScale, toScaleSpeed, u); }),
      fromScale([this](const SerialUnit& u) { WriteSerial(WireDirection::FromScale, fromScaleSpeed, u); }) {
    // Started in the body, when the members that Serve uses exist.
    if (options.background) background = std::thread([this] { Serve(); });
}

CaptureFile::~CaptureFile() {
    if (background.joinable()) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            // Set under the mutex, so Serve cannot test its condition, miss the change and then
            // sleep through the wake-up.
            stopping = true;
        }
        wake.notify_one();
        background.join();
    }
    // Serve takes only what ended exchanges made ready; this writes what an unfinished one left in
    // the buffer.
    Flush();
}

void CaptureFile::Observe(const WireUnit& unit) {
    // Read before the lock, so a wait for another thread does not shift the time.
    const int64_t now = NowMicroseconds();
    std::lock_guard<std::mutex> hold(mutex);
    if (unit.channel == WireChannel::Udp) {
        WriteDatagram(unit, now);
        return;
    }
    // When one side speaks, what the other said last is over.
    const bool toward = unit.direction == WireDirection::ToScale;
    (toward ? fromScale : toScale).Flush();
    (toward ? toScaleSpeed : fromScaleSpeed) = unit.lineSpeed;
    (toward ? toScale : fromScale).Feed(now, unit.bytes);
}

void CaptureFile::ExchangeEnded() {
    if (!options.background) {
        WriteReady(true);
        return;
    }
    bool notify = false;
    {
        std::lock_guard<std::mutex> hold(mutex);
        toScale.Flush();
        fromScale.Flush();
        writer.MoveBlocksTo(ready);
        // One wake-up per gathering, not one per exchange.
        notify = !armed && !ready.empty();
        if (notify) armed = true;
    }
    // Notified after the lock is released, so the thread does not wake only to wait for the mutex.
    if (notify) wake.notify_one();
}

void CaptureFile::Flush() { WriteReady(true); }

void CaptureFile::WriteReady(bool takeBuilding) {
    std::lock_guard<std::mutex> file(fileMutex);
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (takeBuilding) {
            toScale.Flush();
            fromScale.Flush();
            writer.MoveBlocksTo(ready);
        }
        writing.clear();
        // The swap hands ready the emptied buffer with its capacity. mutex is then released, so
        // Observe can go on during the write, while fileMutex keeps a later batch from overtaking
        // this one.
        writing.swap(ready);
    }
    writer.Write(writing);
}

void CaptureFile::Serve() {
    for (;;) {
        bool stop = false;
        {
            std::unique_lock<std::mutex> hold(mutex);
            wake.wait(hold, [this] { return armed || stopping; });
            // Exchanges that end meanwhile go into the same write.
            if (!stopping) wake.wait_for(hold, std::chrono::milliseconds(GatherMs), [this] { return stopping; });
            // Cleared before the write: an exchange that ends during it arms the thread again and
            // gets the next round.
            armed = false;
            stop = stopping;
        }
        WriteReady(false);
        if (stop) return;
    }
}

uint64_t CaptureFile::Units() {
    std::lock_guard<std::mutex> hold(mutex);
    // Counted when a packet is built, so units still waiting for the file are included.
    return units;
}

bool CaptureFile::Failed() {
    std::lock_guard<std::mutex> hold(mutex);
    return writer.Failed();
}

uint32_t CaptureFile::Interface(WireChannel channel) {
    if (channel == WireChannel::Udp) {
        // An interface is added at its channel's first packet, so a capture of one channel alone
        // describes only that one.
        if (!udpInterface) udpInterface = writer.AddInterface(pcapng::LinkTypeRawIp, "udp", "scale datagrams (IPv4)");
        return *udpInterface;
    }
    if (!serialInterface) {
        serialInterface = writer.AddInterface(pcapng::LinkTypeSerial, "serial", "scale serial line (kaltodrv header)");
    }
    return *serialInterface;
}

// An unbound socket reports 0.0.0.0; the capture shows the address the system sends from.
uint32_t CaptureFile::HostAddress(const WireUnit& unit) {
    if (unit.host.address != 0) return unit.host.address;
    const auto known = sourceAddresses.find(unit.scale.address);
    if (known != sourceAddresses.end()) return known->second;
    const uint32_t found = SourceAddressToward(unit.scale.address);
    // Kept per scale address, so the lookup is made once for each scale, not for each datagram.
    sourceAddresses.emplace(unit.scale.address, found);
    return found;
}

void CaptureFile::WriteDatagram(const WireUnit& unit, int64_t microseconds) {
    const Endpoint host{HostAddress(unit), unit.host.port};
    const bool toward = unit.direction == WireDirection::ToScale;
    std::span<const uint8_t> body = unit.bytes;
    bool masked = false;
    if (toward) {
        // The observed bytes are read-only here, so masking works on a copy and the link's own
        // data stays as sent.
        scratch.assign(body.begin(), body.end());
        masked = MaskLoginCodeInFrame(scratch);
        if (masked) body = scratch;
    }
    const DatagramHead head = toward ? BuildHead(host, unit.scale, body.size(), ipIdentification)
                                     : BuildHead(unit.scale, host, body.size(), ipIdentification);
    ++ipIdentification;
    writer.AddPacket(Interface(WireChannel::Udp), microseconds, head, body, masked ? pcapng::MaskedComment : "");
    ++units;
}

void CaptureFile::WriteSerial(WireDirection direction, int32_t lineSpeed, const SerialUnit& unit) {
    std::span<const uint8_t> body = unit.bytes;
    bool masked = false;
    if (direction == WireDirection::ToScale) {
        scratch.assign(body.begin(), body.end());
        masked = MaskLoginCodeInPacket(scratch);
        if (masked) body = scratch;
    }
    std::array<uint8_t, pcapng::SerialHeaderSize> head{};
    head[0] = pcapng::SerialHeaderVersion;
    head[pcapng::SerialDirectionOffset] = direction == WireDirection::ToScale ? pcapng::DirectionToScale
                                                                              : pcapng::DirectionFromScale;
    head[pcapng::SerialFlagsOffset] = static_cast<uint8_t>((masked ? pcapng::FlagCodeMasked : 0) |
                                                           (unit.cutShort ? pcapng::FlagCutShort : 0));
    head[pcapng::SerialLengthOffset] = static_cast<uint8_t>(pcapng::SerialHeaderSize);
    const auto speed = static_cast<uint32_t>(lineSpeed);
    // Lowest byte first: 115200 is 0x1C200 and becomes 00 C2 01 00.
    for (std::size_t i = 0; i < 4; ++i) head[pcapng::SerialSpeedOffset + i] = static_cast<uint8_t>(speed >> (8 * i));
    // The unit's own time is used, since a Flush may hand it over well after its bytes were
    // observed.
    writer.AddPacket(Interface(WireChannel::Serial), unit.microseconds, head, body, masked ? pcapng::MaskedComment : "");
    ++units;
}

}  // namespace kalto
