// Resolving a host name and finding the local address toward a scale: the same on every system,
// over the socket headers of each (platform/socket_address.hpp).
#include <string>

#include "platform/socket_address.hpp"
#include "platform/udp_socket.hpp"

namespace kalto {

Endpoint ResolveHostName(const std::string& host, int32_t port) {
    EnsureSocketsReady();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = host.empty() ? EAI_NONAME : getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        throw SocketError("Host not found: " + host + " (" + gai_strerror(rc) + ")", 0);
    }
    Endpoint e = FromSockaddr(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
    e.port = static_cast<uint16_t>(port);
    freeaddrinfo(found);
    return e;
}

uint32_t SourceAddressToward(uint32_t address) {
    // Connecting a datagram socket only chooses the route; nothing is sent.
    try {
        UdpSocket probe;
        probe.Open();
        probe.Connect(Endpoint{address, 9});
        return probe.LocalEndpoint().address;
    } catch (const SocketError&) {
        return 0;
    }
}

}  // namespace kalto
