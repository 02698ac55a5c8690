#pragma once
// Messages on the wire, besides the 256-byte message image (codec/message_image.hpp).
//
// Presence blocks (CmdMessagePresenceBlock, argument b): one bit per message index, most
// significant bit first; block b covers indexes 2048 b .. 2048 b + 2047, ten blocks in all.
//
// Message records (CmdMessageRecord, argument index): the message's image, or for a long
// message a header of a shape no image has: bytes 0 and 1 zero, byte 2 above byte 3, and the
// number of its first continuation frame in bytes 4 and 5, low byte first.
//
// Continuation frames (CmdMessageContinuation, argument frame number): the first holds the text
// length in bytes 0 and 1 (low byte first) and the first 250 text bytes from byte 6; each
// following frame the next 256. A frame that starts with six 0xFF bytes carries no text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kalto::messagewire {

inline constexpr std::size_t PresenceBlockSize = 256;
inline constexpr int32_t IndexesPerPresenceBlock = static_cast<int32_t>(PresenceBlockSize * 8);
inline constexpr std::size_t PresenceBlockCount = 10;
inline constexpr int32_t IndexCount = IndexesPerPresenceBlock * static_cast<int32_t>(PresenceBlockCount);  // 20480

inline constexpr std::size_t LongHeaderFirstFrameOffset = 4;

inline constexpr std::size_t LongTotalOffset = 0;
inline constexpr std::size_t FirstPieceOffset = 6;
inline constexpr std::size_t FirstPieceSize = 250;
inline constexpr std::size_t FollowingPieceSize = 256;
inline constexpr std::size_t NoTextMarkSize = 6;
inline constexpr uint8_t NoTextMark = 0xFF;

// Whether a message record (at least 6 bytes) is the header of a long message.
inline bool IsLongHeader(std::span<const uint8_t> record) {
    return record[0] == 0 && record[1] == 0 && record[2] > record[3];
}
// The first continuation frame a long message's header names.
inline uint16_t LongHeaderFirstFrame(std::span<const uint8_t> record) {
    return static_cast<uint16_t>(record[LongHeaderFirstFrameOffset] | (record[LongHeaderFirstFrameOffset + 1] << 8));
}
// Whether a continuation frame's piece (at least NoTextMarkSize bytes) starts with the mark.
inline bool StartsWithNoTextMark(std::span<const uint8_t> piece) {
    return std::all_of(piece.begin(), piece.begin() + NoTextMarkSize, [](uint8_t b) { return b == NoTextMark; });
}

}  // namespace kalto::messagewire
