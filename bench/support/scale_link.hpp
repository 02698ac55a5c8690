#pragma once
// A link of the C++ API pointed at a peer process.
#include <memory>

#include "link/corvo_comm.hpp"
#include "support/child_peer.hpp"

namespace kalto::bench {

inline std::unique_ptr<TCorvoComm> LinkTo(const ChildPeer& peer) {
    auto link = std::make_unique<TCorvoComm>();
    link->Mode = tmTCPIP;
    link->Host = peer.Host();
    link->Port = peer.Port();
    return link;
}

}  // namespace kalto::bench
