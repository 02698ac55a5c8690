#pragma once
// The target of a handle: "udp:HOST[:PORT]" (port 5001 unless given) or "serial:PORT[:BAUD]"
// (COM3 on Windows, /dev/ttyUSB0 on POSIX; 9600 unless given; 9600, 19200, 38400, 57600 or
// 115200). On Windows a port name COM10 and above is opened as \\.\COM10 by the platform.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/corvo_comm.hpp"

namespace kalto {

struct ScaleTarget {
    TMode mode = tmTCPIP;
    std::string host;  // udp
    int32_t port = ScaleUdpPort;
    std::string portName;  // serial
    int32_t baud = 9600;
    // "udp:10.0.0.5:5001", "serial:/dev/ttyUSB0:9600": the form error messages name.
    std::string Describe() const;
};

// The target, or nothing with the reason in error.
std::optional<ScaleTarget> ParseScaleTarget(std::string_view text, std::string& error);

// The TBaudRate of a speed in baud; nothing for a speed the scale does not know.
std::optional<TBaudRate> BaudRateOf(int32_t baud);

}  // namespace kalto
