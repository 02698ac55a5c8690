#pragma once
// A simulated scale on 127.0.0.1 whose every data reply carries the bytes a fuzz input gives,
// cut or padded to the length it gives: decoders then meet arbitrary replies through a real link.
#include <memory>
#include <span>
#include <vector>

#include "link/corvo_comm.hpp"
#include "sim/scale_sim.hpp"
#include "sim/udp_server.hpp"

namespace kalto::fuzz {

class ReplyScale {
public:
    ReplyScale();
    // The payload of the next data replies and the length of their datagrams (-1: whole frame).
    void SetReply(std::span<const uint8_t> payload, int32_t datagramLength);
    // A link to this scale with one short attempt, so that an input the link rejects costs little.
    TCorvoComm& Link() { return link; }

private:
    sim::ScaleSim scale;
    std::unique_ptr<sim::UdpServer> server;
    std::vector<uint8_t> payload;
    TCorvoComm link;
};

}  // namespace kalto::fuzz
