/*
 * Parses a target text into a ScaleTarget and writes one back as text. ParseScaleTarget chooses
 * the mode by the prefix, in lower case only, and has SplitNumberTail cut the number off the end;
 * without a number the defaults of ScaleTarget stay. Describe writes the number in either case, so
 * udp:scale comes back as udp:scale:5001.
 */
#include "session/scale_target.hpp"

#include "link/baud_table.hpp"
#include "settings/settings_file.hpp"

namespace kalto {
namespace {

constexpr std::string_view UdpPrefix = "udp:";
constexpr std::string_view SerialPrefix = "serial:";
constexpr int32_t MaxPort = 65535;

// "NAME:NUMBER" with a number of 1 to max: the two parts; a text without a numeric tail is the
// name alone. A serial name on Windows holds no colon; a POSIX device path neither.
bool SplitNumberTail(std::string_view text, std::string& name, std::optional<int32_t>& number, int32_t max) {
    // Searched from the end, so "a:b:7" gives the name a:b and the number 7.
    const std::size_t colon = text.rfind(':');
    name = std::string(text);
    number.reset();
    if (colon == std::string_view::npos) return true;
    const int32_t n = ParseSettingInteger(std::string(text.substr(colon + 1)), -1);
    // On failure name still holds the whole text, so the callers must not use it.
    if (n <= 0 || n > max || text.substr(colon + 1).find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    name = std::string(text.substr(0, colon));
    number = n;
    return true;
}

}  // namespace

std::optional<TBaudRate> BaudRateOf(int32_t baud) {
    for (std::size_t i = 0; i < BaudTable.size(); ++i) {
        // The index in BaudTable is the TBaudRate value, so the table and the enum must keep the
        // same order.
        if (BaudTable[i] == baud) return static_cast<TBaudRate>(i);
    }
    return std::nullopt;
}

std::string ScaleTarget::Describe() const {
    if (mode == tmTCPIP) return "udp:" + host + ":" + std::to_string(port);
    return "serial:" + portName + ":" + std::to_string(baud);
}

std::optional<ScaleTarget> ParseScaleTarget(std::string_view text, std::string& error) {
    ScaleTarget t;
    std::optional<int32_t> number;
    if (text.starts_with(UdpPrefix)) {
        t.mode = tmTCPIP;
        if (!SplitNumberTail(text.substr(UdpPrefix.size()), t.host, number, MaxPort)) {
            error = "target \"" + std::string(text) + "\": the port must be a number from 1 to 65535";
            return std::nullopt;
        }
        // Only the last colon was cut off: udp:a:b:5001 leaves the host a:b and udp::5001 an empty
        // one, and both are refused.
        if (t.host.empty() || t.host.find(':') != std::string::npos) {
            error = "target \"" + std::string(text) + "\": give udp:HOST or udp:HOST:PORT";
            return std::nullopt;
        }
        if (number) t.port = *number;
        return t;
    }
    if (text.starts_with(SerialPrefix)) {
        t.mode = tmCOM;
        // The split only bounds the number; BaudRateOf then wants an exact entry of the table, so
        // serial:COM3:12345 passes the first test and fails the second.
        if (!SplitNumberTail(text.substr(SerialPrefix.size()), t.portName, number, 115200) ||
            (number && !BaudRateOf(*number))) {
            error = "target \"" + std::string(text) + "\": the speed must be 9600, 19200, 38400, 57600 or 115200";
            return std::nullopt;
        }
        if (t.portName.empty()) {
            error = "target \"" + std::string(text) + "\": give serial:PORT or serial:PORT:BAUD";
            return std::nullopt;
        }
        if (number) t.baud = *number;
        return t;
    }
    error = "target \"" + std::string(text) + "\": give udp:HOST[:PORT] or serial:PORT[:BAUD]";
    return std::nullopt;
}

}  // namespace kalto
