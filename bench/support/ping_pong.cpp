/*
 * Measures bare UDP round trips to an echo peer: the constructor ties a socket to the peer's port,
 * RoundTrip sends one datagram and waits for its return, and RoundTripsPerSecond times a run of
 * them.
 */
#include "support/ping_pong.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "link/attempt_loop.hpp"
#include "link/frame.hpp"

namespace kalto::bench {

PingPong::PingPong(const ChildPeer& echo) : fd(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<uint16_t>(echo.Port()));
    // Connecting lets send and recv go without addresses and keeps out datagrams from other
    // senders.
    connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
}

PingPong::~PingPong() {
    if (fd >= 0) close(fd);
}

bool PingPong::RoundTrip() {
    send(fd, out.data(), out.size(), 0);
    pollfd wait{fd, POLLIN, 0};
    const bool back = poll(&wait, 1, DefaultRetryInterval) == 1 &&
                      recv(fd, in.data(), in.size(), 0) == static_cast<ssize_t>(FrameSize);
    // A timeout, an error and a short datagram all count as lost.
    if (!back) ++lost;
    return back;
}

double PingPong::RoundTripsPerSecond(int64_t count) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < count; ++i) RoundTrip();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > 0 ? static_cast<double>(count) / seconds : 0;
}

}  // namespace kalto::bench
