#pragma once
// The scale's message memory. A short message is kept as its 256-byte image; a long one as a
// header record pointing at a chain of continuation frames (codec/message_wire_layout.hpp):
//
//   first frame      bytes 0-1 total text length (low byte first), 2-5 zero, 6-255 text 0-249
//   each following   the next 256 text bytes, zero-filled after the text
//
// Messages are kept by index (message number - 1); number 0 is refused. The presence blocks the
// scale reports are made from what is stored, one bit per index, most significant bit first.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "codec/message_wire_layout.hpp"

namespace kalto::sim {

struct MessageStore {
    using Block = std::array<uint8_t, messagewire::PresenceBlockSize>;  // an image, a frame, a presence block
    static constexpr int32_t MaxIndex = messagewire::IndexCount - 1;
    static constexpr std::size_t MaxLongText = 65535;

    struct LongMessage {
        uint16_t firstFrame = 0;
        uint16_t frameCount = 0;
    };

    std::map<int32_t, Block> images;
    std::map<int32_t, LongMessage> longMessages;
    std::map<uint16_t, Block> frames;  // continuation frames by number
    uint16_t nextFrame = 0x0100;

    // Each replaces whatever the index held. False for an index out of range, a text that does
    // not fit one image (PutShort) or one longer than 65535 bytes (PutLong).
    bool PutImage(int32_t index, std::span<const uint8_t> image);
    bool PutShort(int32_t index, std::string_view text);
    bool PutLong(int32_t index, std::string_view text);
    void Erase(int32_t index);
    void Clear();

    bool Holds(int32_t index) const { return images.count(index) + longMessages.count(index) > 0; }
    Block PresenceBlock(std::size_t block) const;
    // The message record of a held index: its image, or the long-message header.
    Block Record(int32_t index) const;
    // A continuation frame; one not held reads as 256 bytes of 0xFF.
    Block Frame(uint16_t number) const;

    // Messages from a JSON array of objects {"Number": n, "MsgText": "...", "Long": true}; a text
    // that does not fit one image is kept as a long message anyway. Returns how many were stored,
    // or -1 when the text is no such array or an entry cannot be stored.
    int32_t LoadJson(std::string_view json);
};

class Dispatcher;
void RegisterMessageHandlers(Dispatcher& dispatcher);

}  // namespace kalto::sim
