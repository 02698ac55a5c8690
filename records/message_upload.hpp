#pragma once
// Reading every message the scale holds: the status block gives the capacity (how many message
// indexes to examine), the presence blocks mark the indexes in use, and each present message is
// read either as one image or, for a long message, as a chain of continuation frames.
#include <cstdint>
#include <functional>
#include <string_view>

#include "link/corvo_comm.hpp"
#include "records/message_presence.hpp"

namespace kalto {

constexpr int32_t DefaultMessageCapacity = 1792;
constexpr int32_t PresenceRetryInterval = 5000;
constexpr uint8_t CapacityMarker = 0xAB;
// Status block: byte 9 = CapacityMarker when bytes 10 (high) and 11 (low) hold the capacity.
constexpr std::size_t CapacityMarkerOffset = 9;
constexpr std::size_t CapacityOffset = 10;

// Continuation frames: the first holds the total text length (low byte first) and then the
// first 250 text bytes; each following frame the next 256.
constexpr std::size_t FirstPieceOffset = 6;
constexpr std::size_t FirstPieceSize = 250;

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
