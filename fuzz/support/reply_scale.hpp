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
    using Payload = std::vector<uint8_t>;

    ReplyScale();
    // The payload of the next data replies and the length of their datagrams (-1: whole frame).
    void SetReply(std::span<const uint8_t> payload, int32_t datagramLength);
    // A run of replies: the data replies carry `replies` in order, then `tail` for every one
    // after them. Also forgets the frames logged so far (a long fuzz run must not grow it).
    void SetReplies(std::vector<Payload> replies, Payload tail, int32_t datagramLength);
    // A run of replies after which the scale falls silent (so a count it was given never makes
    // an input run long).
    void SetRepliesThenSilence(std::vector<Payload> replies, int32_t datagramLength);
    // A link to this scale with one short attempt, so that an input the link rejects costs little.
    TCorvoComm& Link() { return link; }

private:
    sim::ScaleSim scale;
    std::unique_ptr<sim::UdpServer> server;
    std::vector<Payload> replies;  // guarded by the scale's lock, as the handlers run under it
    std::size_t next = 0;
    Payload tail;
    bool silentAfterRun = false;
    TCorvoComm link;
};

// Points `link` at `server` on 127.0.0.1, with one attempt of `retryInterval` milliseconds.
void PointAt(TCorvoComm& link, const sim::UdpServer& server, int32_t retryInterval);

// A block of 256 bytes: the given bytes, padded with `fill`.
ReplyScale::Payload Block(std::span<const uint8_t> bytes, uint8_t fill = 0);

}  // namespace kalto::fuzz
