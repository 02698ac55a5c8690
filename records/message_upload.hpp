#pragma once
// Reading every message the scale holds: the status block gives the capacity (how many message
// indexes to examine), the presence blocks mark the indexes in use, and each present message is
// read either as one image or, for a long message, as a chain of continuation frames.
#include <cstdint>
#include <functional>
#include <string_view>

#include "codec/status_block_layout.hpp"
#include "link/corvo_comm.hpp"
#include "records/message_presence.hpp"

namespace kalto {

// Without a capacity in the status block (codec/status_block_layout.hpp), 1792 indexes.
constexpr int32_t DefaultMessageCapacity = statusblock::DefaultMessageCapacity;
constexpr int32_t PresenceRetryInterval = 5000;

// One message read back. text and json are valid only during the sink's call; json is
// zero-terminated.
struct UploadedMessage {
    int32_t number = 0;  // index + 1
    std::string_view text;
    const char* json = nullptr;
};
using MessageSink = std::function<void(const UploadedMessage&)>;

// Reads the scale's messages in index order, handing each to sink (an empty sink: counted only,
// no JSON built). presence is updated with every block read. Returns the count, or -1 when the
// status request, the presence step (14/17), a presence block, a message record or a
// continuation frame fails. Messages handed over before a failure stay handed over. Each of
// these requests takes only a whole frame that echoes it as its answer. RetryInterval is 5000 for the presence
// exchanges only and back at the link's own value on every way out.
int32_t UploadMessages(TCorvoComm& link, MessagePresenceTable& presence, const MessageSink& sink);

// The capacity a status block announces, bounded to the presence table's 20480 indexes.
int32_t MessageCapacityFromStatus(std::span<const uint8_t> status);

}  // namespace kalto
