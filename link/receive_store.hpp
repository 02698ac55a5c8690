#pragma once
// Where the replies of both channels land: the bytes of one reply are gathered in the packet
// area, and the first byte (or the count) tells when the reply is complete and what it is.
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/frame.hpp"
#include "link/outcome.hpp"
#include "link/trace.hpp"

namespace kalto {

enum class ReceiveState : uint8_t {
    Empty,     // nothing received since the reset
    Partial,   // data bytes, not yet a whole reply
    Complete,  // an acknowledgement, a refusal, or a whole data reply
};

class ReceiveStore {
public:
    ReceiveStore(WorkArea& area, LinkTrace& trace) : area_(area), trace_(trace) {}

    void Reset();
    // Adds the bytes as they came; more than the area holds are dropped. A first byte 0x02 or
    // 0x55 completes the reply at once; data completes at 301 bytes (a serial reply packet).
    void Store(std::span<const uint8_t> bytes);
    ReceiveState State() const { return state_; }
    bool Complete() const { return state_ == ReceiveState::Complete; }
    // What the completed reply is: Acknowledged (first byte 0x02), Refused (0x55) or Data (any
    // other; serial: complete at 301 bytes).
    kalto::Outcome Outcome() const;

private:
    // The reply is whole; its first `shown` bytes go to the trace.
    void Completed(std::size_t shown);

    WorkArea& area_;
    LinkTrace& trace_;
    ReceiveState state_ = ReceiveState::Empty;
    std::size_t count_ = 0;
    uint8_t firstByte_ = 0;
};

}  // namespace kalto
