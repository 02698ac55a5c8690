// The parts of platform/udp_socket.hpp that need no system call: reading a dotted address and
// writing an endpoint as text. The same on every system; the resolver and the sockets are in
// posix/ and win32/.
#include "platform/udp_socket.hpp"

namespace kalto {

std::optional<Endpoint> NumericEndpoint(const std::string& host, int32_t port) {
    // Four parts of 1 to 3 decimal digits, 0 to 255 and without a leading zero, between three
    // dots; nothing else (as inet_pton reads an IPv4 address).
    uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= host.size() || host[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t first = at;
        uint32_t value = 0;
        while (at < host.size() && host[at] >= '0' && host[at] <= '9' && at - first < 3) {
            value = value * 10 + static_cast<uint32_t>(host[at] - '0');
            ++at;
        }
        const std::size_t digits = at - first;
        if (digits == 0 || value > 255 || (digits > 1 && host[first] == '0')) return std::nullopt;
        address = address << 8 | value;
    }
    if (at != host.size()) return std::nullopt;
    return Endpoint{address, static_cast<uint16_t>(port)};
}

Endpoint ResolveHost(const std::string& host, int32_t port) {
    if (const std::optional<Endpoint> numeric = NumericEndpoint(host, port)) return *numeric;
    return ResolveHostName(host, port);
}

std::string FormatEndpoint(const Endpoint& e) {
    return std::to_string((e.address >> 24) & 0xFF) + "." + std::to_string((e.address >> 16) & 0xFF) + "." +
           std::to_string((e.address >> 8) & 0xFF) + "." + std::to_string(e.address & 0xFF) + ":" + std::to_string(e.port);
}

}  // namespace kalto
