/*
 * Runs a UDP peer in a forked child and ties its life to a ChildPeer object through two pipes. In
 * the child, the serve function sends its port number up one pipe, then serves until the other,
 * the lifeline, reaches end of file. Start blocks until the port arrives, so a ChildPeer it
 * returns has a bound socket behind it. The destructor closes the lifeline, then waits for the
 * child to exit.
 */
#include "support/child_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sim/udp_server.hpp"

namespace kalto::bench {
namespace {

// The parent's ends of the lifelines of the peers still running. A child closes its copies,
// or an earlier peer would never see its lifeline end while a later one lives.
std::vector<int>& ParentLifelines() {
    static std::vector<int> fds;
    return fds;
}

void WaitForParentToLetGo(int lifeline) {
    char byte = 0;
    // The parent writes nothing here, so read blocks until the last write end closes and then
    // returns 0. That also happens when the parent dies.
    while (read(lifeline, &byte, 1) > 0) {
    }
}

// The yardstick: receive, send back, nothing else.
int32_t RunEcho(int lifeline, int portPipe) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return 1;
    socklen_t len = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    const int32_t port = ntohs(local.sin_port);
    if (write(portPipe, &port, sizeof port) != sizeof port) return 1;
    std::array<uint8_t, 2048> buffer{};
    std::array<pollfd, 2> waits{pollfd{fd, POLLIN, 0}, pollfd{lifeline, POLLIN, 0}};
    while (poll(waits.data(), waits.size(), -1) > 0) {
        // A closed lifeline arrives as POLLHUP, which poll reports without being asked for it, so
        // a test for POLLIN alone could miss it.
        if (waits[1].revents != 0) break;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n > 0) sendto(fd, buffer.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
    return 0;
}

int32_t RunScale(int lifeline, int portPipe, const std::function<void(sim::ScaleSim&)>& setup) {
    sim::ScaleSim scale;
    if (setup) setup(scale);
    sim::UdpServer server(scale, ResolveHost("127.0.0.1", 0));
    server.Start();
    const int32_t port = server.Local().port;
    if (write(portPipe, &port, sizeof port) != sizeof port) return 1;
    WaitForParentToLetGo(lifeline);
    server.Stop();
    return 0;
}

}  // namespace

ChildPeer ChildPeer::Start(const std::function<int32_t(int, int)>& serve) {
    int lifelinePipe[2];
    int portPipe[2];
    if (pipe(lifelinePipe) != 0) throw std::runtime_error("pipe");
    if (pipe(portPipe) != 0) throw std::runtime_error("pipe");
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        for (const int fd : ParentLifelines()) close(fd);
        // The child's own copy of the write end would keep its lifeline open for good.
        close(lifelinePipe[1]);
        close(portPipe[0]);
        _exit(serve(lifelinePipe[0], portPipe[1]));
    }
    close(lifelinePipe[0]);
    // With this end closed, a child that exits before sending its port gives the read below end of
    // file instead of blocking it.
    close(portPipe[1]);
    ChildPeer peer;
    peer.pid = child;
    peer.lifeline = lifelinePipe[1];
    ParentLifelines().push_back(peer.lifeline);
    const bool started = read(portPipe[0], &peer.port, sizeof peer.port) == sizeof peer.port;
    close(portPipe[0]);
    if (!started) throw std::runtime_error("the peer process did not start");
    return peer;
}

ChildPeer ChildPeer::Scale(const std::function<void(sim::ScaleSim&)>& setup) {
    return Start([&](int lifeline, int portPipe) { return RunScale(lifeline, portPipe, setup); });
}

ChildPeer ChildPeer::Echo() { return Start(RunEcho); }

// A moved-from peer holds pid -1, so its destructor leaves the child and the lifeline alone.
ChildPeer::ChildPeer(ChildPeer&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      lifeline(std::exchange(other.lifeline, -1)),
      host(std::move(other.host)),
      port(other.port) {}

ChildPeer::~ChildPeer() {
    if (pid <= 0) return;
    // Off the list before closing: the system may reuse the number, and a later child would then
    // close a descriptor it needs.
    std::erase(ParentLifelines(), lifeline);
    close(lifeline);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace kalto::bench
