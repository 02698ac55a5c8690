#pragma once
// A peer in a process of its own on 127.0.0.1 (a port the system picks), so that its work and
// its memory never count as the driver's: the simulated scale, or a plain UDP echo as the
// yardstick of what loopback itself costs. The child ends when its ChildPeer goes away.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "sim/scale_sim.hpp"

namespace kalto::bench {

class ChildPeer {
public:
    // The simulated scale, prepared by setup in the child before it answers.
    static ChildPeer Scale(const std::function<void(sim::ScaleSim&)>& setup = {});
    // Sends every datagram back to its sender unchanged.
    static ChildPeer Echo();

    ChildPeer(ChildPeer&& other) noexcept;
    ChildPeer& operator=(ChildPeer&&) = delete;
    ChildPeer(const ChildPeer&) = delete;
    ~ChildPeer();

    const std::string& Host() const { return host; }
    int32_t Port() const { return port; }
    // The peer as the tool's and the handle API's target: "udp:HOST:PORT".
    std::string Target() const { return "udp:" + host + ":" + std::to_string(port); }

private:
    ChildPeer() = default;
    // serve(lifeline, portPipe) runs in the child: it writes its port to portPipe, then serves
    // until lifeline reads end of file.
    static ChildPeer Start(const std::function<int32_t(int lifeline, int portPipe)>& serve);

    pid_t pid = -1;
    int lifeline = -1;  // closing it tells the child to end
    std::string host = "127.0.0.1";
    int32_t port = 0;
};

}  // namespace kalto::bench
