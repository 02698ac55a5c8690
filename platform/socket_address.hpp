#pragma once
// The system's IPv4 socket address beside the platform's Endpoint, for the socket files of both
// systems (posix/ and win32/) and the resolver they share (platform/socket_names.cpp).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "platform/udp_socket.hpp"

namespace kalto {

inline sockaddr_in ToSockaddr(const Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(e.address);
    sa.sin_port = htons(e.port);
    return sa;
}

inline Endpoint FromSockaddr(const sockaddr_in& sa) { return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)}; }

// Makes the system's socket library ready for use (Windows: once per process); nothing elsewhere.
void EnsureSocketsReady();

}  // namespace kalto
