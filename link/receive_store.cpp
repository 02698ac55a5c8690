#include "link/receive_store.hpp"

#include <algorithm>

#include "link/packet.hpp"

namespace kalto {

void ReceiveStore::Reset() {
    firstByte_ = 0;
    state_ = ReceiveState::Empty;
    count_ = 0;
}

void ReceiveStore::Completed(std::size_t shown) {
    state_ = ReceiveState::Complete;
    count_ = 0;
    if (trace_.On()) {
        trace_.Line(">>>>>>Receive data<<<<<<<<");
        trace_.Dump(std::span(area_).first(shown), false);
        trace_.Line("");
    }
}

void ReceiveStore::Store(std::span<const uint8_t> bytes) {
    const std::size_t n = std::min(bytes.size(), MaxReceive - count_);
    std::copy_n(bytes.begin(), n, area_.begin() + static_cast<std::ptrdiff_t>(count_));
    count_ += n;
    if (state_ == ReceiveState::Empty && (area_[0] == ReplyAck || area_[0] == ReplyRefuse)) {
        firstByte_ = area_[0];
        Completed(n);
        return;
    }
    state_ = ReceiveState::Partial;
    if (count_ >= PacketReplySize) Completed(PacketReplySize);
}

Outcome ReceiveStore::Outcome() const {
    if (firstByte_ == ReplyRefuse) return Outcome::Refused;
    if (firstByte_ == ReplyAck) return Outcome::Acknowledged;
    return Outcome::Data;
}

}  // namespace kalto
