#pragma once
// The serial channel: each attempt's packet (link/packet.hpp) written to the port and waited out
// until it has left; the bytes that arrive handed over in the chunks the port delivers. Where a
// reply begins and ends in them is the core's assembly (link/packet_replies.*).
#include <array>
#include <string>

#include "link/channel.hpp"
#include "platform/serial_port.hpp"

namespace kalto {

class SerialChannel final : public Channel {
public:
    void Open(const std::string& name) override { port.Open(name); }
    void Close() override { port.Close(); }
    void SetSpeed(int32_t baud) override { port.SetSpeed(baud); }
    int32_t Speed() const override { return port.Speed(); }
    int32_t LastOsError() const override { return port.LastOsError(); }
    WireFormat Format() const override { return WireFormat::SerialPacket; }

    void Begin(const ExchangeTarget& target) override { wire = target.wire; }
    // Drops what came before, writes the packet and waits until it has left the port: the
    // time-out of the reply counts from there.
    LineEvent Send(std::span<const uint8_t> packet, int32_t attempt, const WaitWatch& watch) override;
    LineEvent Await(int64_t deadlineMs, const WaitWatch& watch) override;
    // The chunk received so far.
    Arrival Take() override;
    void End(bool) override { wire = nullptr; }

private:
    // Shows bytes to the exchange's wire observer, when one is set, with the line's speed.
    void Observe(WireDirection direction, std::span<const uint8_t> bytes);

    SerialPort port;
    WireObserver* wire = nullptr;
    std::array<uint8_t, SerialPort::ReadCapacity> chunk{};
};

}  // namespace kalto
