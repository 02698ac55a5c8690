#include "sim/message_store.hpp"

#include <algorithm>

#include "codec/json_reader.hpp"
#include "codec/message_image.hpp"
#include "codec/message_wire_layout.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {

namespace {
using messagewire::FirstPieceOffset;
using messagewire::FirstPieceSize;
using messagewire::FollowingPieceSize;
using protocol::MessageClearPayload;

bool IndexInRange(int32_t index) { return index >= 0 && index <= MessageStore::MaxIndex; }

}  // namespace

// Both checks come before Erase, so a refused image leaves the old message in place. Bytes past
// MessageImageSize are ignored.
bool MessageStore::PutImage(int32_t index, std::span<const uint8_t> image) {
    if (!IndexInRange(index) || image.size() < MessageImageSize) return false;
    Erase(index);
    Block& stored = images[index];
    std::copy_n(image.begin(), MessageImageSize, stored.begin());
    return true;
}

// The image is built on the side, so a text that does not fit returns before the store is touched.
// PutImage checks the index.
bool MessageStore::PutShort(int32_t index, std::string_view text) {
    Block image{};
    if (!BuildMessageImage(text, image)) return false;
    return PutImage(index, image);
}

// The total length is sent in two bytes, hence the upper limit. A text of 600 bytes written while
// nextFrame is 0x0100 gives following = 350 / 256 + 1 = 2: frames 0x0100 to 0x0102 carry 250, 256
// and 94 bytes, and nextFrame becomes 0x0103.
bool MessageStore::PutLong(int32_t index, std::string_view text) {
    if (!IndexInRange(index) || text.size() > MaxLongText) return false;
    Erase(index);
    // The host reads frames while 250 + 256 (k - 1) <= total, so a total of exactly 250 still
    // takes a (then empty) second frame.
    const std::size_t following = text.size() >= FirstPieceSize ? (text.size() - FirstPieceSize) / FollowingPieceSize + 1 : 0;
    LongMessage head{nextFrame, static_cast<uint16_t>(following + 1)};
    Block first{};
    // Low byte first: 600 is 0x0258 and is stored as 0x58, 0x02.
    first[messagewire::LongTotalOffset] = static_cast<uint8_t>(text.size() & 0xFF);
    first[messagewire::LongTotalOffset + 1] = static_cast<uint8_t>(text.size() >> 8);
    const std::size_t firstTaken = std::min(text.size(), FirstPieceSize);
    std::copy_n(text.begin(), firstTaken, first.begin() + FirstPieceOffset);
    frames[head.firstFrame] = first;
    for (std::size_t k = 1; k <= following; ++k) {
        Block frame{};
        const std::size_t from = FirstPieceSize + FollowingPieceSize * (k - 1);
        // A text that ends on a frame border, such as 506 bytes, reaches its last frame with from
        // = 506 and n = 0, and that frame stays all zeros.
        const std::size_t n = std::min(FollowingPieceSize, text.size() - std::min(from, text.size()));
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), n, frame.begin());
        // The cast wraps a number past 0xFFFF to 0. Erase derives the numbers in the same way; the
        // two must stay in step or frames would be left behind.
        frames[static_cast<uint16_t>(head.firstFrame + k)] = frame;
    }
    nextFrame = static_cast<uint16_t>(nextFrame + head.frameCount);
    longMessages[index] = head;
    return true;
}

// An index that holds nothing is left as it is. The frames go before the head because the loop
// reads their range from it.
void MessageStore::Erase(int32_t index) {
    images.erase(index);
    if (const auto it = longMessages.find(index); it != longMessages.end()) {
        for (uint16_t k = 0; k < it->second.frameCount; ++k) frames.erase(static_cast<uint16_t>(it->second.firstFrame + k));
        longMessages.erase(it);
    }
}

// nextFrame is not reset, so chains written after a clear go on from the last number used.
void MessageStore::Clear() {
    images.clear();
    longMessages.clear();
    frames.clear();
}

MessageStore::Block MessageStore::PresenceBlock(std::size_t block) const {
    Block bits{};
    const auto mark = [&](int32_t index) {
        constexpr auto perBlock = static_cast<std::size_t>(messagewire::IndexesPerPresenceBlock);
        const std::size_t first = block * perBlock;
        const auto i = static_cast<std::size_t>(index);
        // Index 10 sets bit 0x20 of byte 1 in block 0. Indexes of other blocks are skipped. Taking
        // the bit from i rather than i - first relies on a block covering a multiple of 8 indexes.
        if (i >= first && i < first + perBlock) bits[(i - first) / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    };
    for (const auto& [index, image] : images) mark(index);
    for (const auto& [index, head] : longMessages) mark(index);
    return bits;
}

// An index that holds nothing gives an all-zero block, so the record handler asks Holds first and
// refuses instead.
MessageStore::Block MessageStore::Record(int32_t index) const {
    if (const auto it = images.find(index); it != images.end()) return it->second;
    Block header{};
    if (const auto it = longMessages.find(index); it != longMessages.end()) {
        header[2] = 1;  // bytes 0 and 1 zero and byte 2 above byte 3 (messagewire::IsLongHeader)
        header[messagewire::LongHeaderFirstFrameOffset] = static_cast<uint8_t>(it->second.firstFrame & 0xFF);
        header[messagewire::LongHeaderFirstFrameOffset + 1] = static_cast<uint8_t>(it->second.firstFrame >> 8);
    }
    return header;
}

MessageStore::Block MessageStore::Frame(uint16_t number) const {
    if (const auto it = frames.find(number); it != frames.end()) return it->second;
    Block none;
    none.fill(messagewire::NoTextMark);
    return none;
}

// Entries are stored as they are read, so a failure part way leaves the earlier ones in the store.
// A repeated number replaces the earlier message but is counted again in the result.
int32_t MessageStore::LoadJson(std::string_view json) {
    JsonObjectArray entries;
    if (entries.Parse(json) != JsonReadStatus::Ok) return -1;
    for (std::size_t e = 0; e < entries.Size(); ++e) {
        const JsonObject entry = entries.Element(e);
        const int64_t number = entry.GetInteger("Number");
        if (number < 1 || number > MaxIndex + 1) return -1;
        const auto index = static_cast<int32_t>(number - 1);
        const std::string text = entry.GetText("MsgText");
        const bool stored = entry.GetTruth("Long") || !MessageTextFits(text) ? PutLong(index, text) : PutShort(index, text);
        if (!stored) return -1;
    }
    return static_cast<int32_t>(entries.Size());
}

void RegisterMessageHandlers(Dispatcher& d) {
    d.On(protocol::CmdMessageWrite, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.argument == 0 || !s.memory.messages.PutImage(r.argument - 1, r.payload)) return Reply::Refusal();
        return Reply::Acknowledge();
    });
    d.On(protocol::CmdMemory, protocol::ArgMemoryClear, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.payload.size() < MessageClearPayload.size() ||
            !std::equal(MessageClearPayload.begin(), MessageClearPayload.end(), r.payload.begin())) {
            return std::nullopt;  // another memory's clear
        }
        s.memory.messages.Clear();
        return Reply::Acknowledge();
    });
    d.On(protocol::CmdMemory, protocol::ArgMessagePresencePrepare,
         [](ScaleSim&, const Request& r) -> std::optional<Reply> { return Reply::WithPayload(r, r.payload); });
    d.On(protocol::CmdMessagePresenceBlock, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        return Reply::WithPayload(r, s.memory.messages.PresenceBlock(r.argument));
    });
    d.On(protocol::CmdMessageRecord, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (!s.memory.messages.Holds(r.argument)) return Reply::Refusal();
        return Reply::WithPayload(r, s.memory.messages.Record(r.argument));
    });
    d.On(protocol::CmdMessageContinuation, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        return Reply::WithPayload(r, s.memory.messages.Frame(r.argument));
    });
}

}  // namespace kalto::sim
