#pragma once
// Serial bytes arrive in whatever chunks the port delivers; a capture wants one record per unit
// that crossed the line: a packet (0x03 ... 0x04, and its 0xFF tail when it came), a single
// acknowledgement (0x02) or refusal (0x55) byte, or a run of other bytes. SerialUnits assembles
// them for one direction of the line.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kalto {

struct SerialUnit {
    int64_t microseconds = 0;  // when its first byte was seen
    std::span<const uint8_t> bytes;
    bool cutShort = false;  // a packet that ended before its end byte
};

class SerialUnits {
public:
    using Sink = std::function<void(const SerialUnit&)>;
    explicit SerialUnits(Sink sink) : emit(std::move(sink)) {}

    void Feed(int64_t microseconds, std::span<const uint8_t> bytes);
    // Ends the unit in progress (at the end of an exchange, or when the other side speaks).
    void Flush();

private:
    enum class Kind { None, Packet, Other };
    void Feed(int64_t microseconds, uint8_t b);
    void Start(int64_t microseconds, Kind kind, uint8_t b);

    Sink emit;
    Kind kind = Kind::None;
    int64_t startedAt = 0;
    std::vector<uint8_t> pending;
};

}  // namespace kalto
