#include "records/message_upload.hpp"

#include <algorithm>
#include <string>

#include "codec/json_writer.hpp"
#include "codec/message_image.hpp"
#include "codec/message_wire_layout.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "records/block_read.hpp"
#include "records/retry_guard.hpp"
#include "records/status_block.hpp"

namespace kalto {

namespace {

using namespace messagewire;

bool ReadPresence(TCorvoComm& link, MessagePresenceTable& presence, int32_t capacity) {
    RetrySettingsGuard restore(link);
    link.RetryInterval = PresenceRetryInterval;
    // Without this step's answer the table stays as earlier uploads left it.
    // Its reply is not read; but without it the presence blocks are not to be trusted, and an
    // upload that reads none would report an empty memory for a scale that holds messages.
    if (!Ok(link.RequestData(protocol::CmdMemory, protocol::ArgMessagePresencePrepare))) return false;
    const int32_t blocks = (capacity + MessagePresenceTable::IndexesPerBlock - 1) / MessagePresenceTable::IndexesPerBlock;
    for (int32_t b = 0; b < blocks; ++b) {
        link.Payload[0] = static_cast<uint8_t>(b);
        if (!Ok(link.RequestData(protocol::CmdMessagePresenceBlock, static_cast<uint16_t>(b), ReplyRule::WholeAnswer())))
            return false;
        std::copy_n(link.Payload.begin(), MessagePresenceTable::BlockSize,
                    presence.Block(static_cast<std::size_t>(b)).begin());
    }
    return true;
}

// The text of a long message from its continuation frames into `text`, or false when a frame
// fails. The buffer holds the whole announced total, so no part of the text is cut.
bool FetchLongMessage(TCorvoComm& link, uint16_t firstFrame, std::string& text) {
    const ReplyRule answer = ReplyRule::WholeAnswer();
    if (!Ok(link.RequestData(protocol::CmdMessageContinuation, firstFrame, answer))) return false;
    const std::span<const uint8_t> reply(link.Payload.data(), PayloadSize);
    if (StartsWithNoTextMark(reply)) return false;
    const std::size_t total = static_cast<std::size_t>(reply[LongTotalOffset] | (reply[LongTotalOffset + 1] << 8));
    text.clear();
    text.reserve(std::max(total, FirstPieceSize));
    const auto append = [&](std::span<const uint8_t> frameFromPiece, std::size_t n) {
        if (StartsWithNoTextMark(frameFromPiece)) return;  // dropped; the next piece goes here
        text.append(reinterpret_cast<const char*>(frameFromPiece.data()), n);
    };
    append(reply.subspan(FirstPieceOffset), FirstPieceSize);
    uint16_t frame = firstFrame;
    for (std::size_t taken = FirstPieceSize; taken <= total; taken += FollowingPieceSize) {
        ++frame;
        if (!Ok(link.RequestData(protocol::CmdMessageContinuation, frame, answer))) return false;
        append(reply, std::min(total - taken, FollowingPieceSize));
    }
    TrimMessageTextInPlace(text);
    return true;
}

}  // namespace

int32_t MessageCapacityFromStatus(std::span<const uint8_t> status) {
    if (status[statusblock::CapacityMarkerOffset] != statusblock::CapacityMarker) return DefaultMessageCapacity;
    const int32_t announced = status[statusblock::CapacityOffset] * 256 + status[statusblock::CapacityOffset + 1];
    return std::min(announced, MessagePresenceTable::IndexCount);
}

int32_t UploadMessages(TCorvoComm& link, MessagePresenceTable& presence, const MessageSink& sink) {
    if (!RequestStatusBlock(link)) return -1;
    const int32_t capacity = MessageCapacityFromStatus(std::span<const uint8_t>(link.Payload.data(), PayloadSize));
    // A presence step or block that does not come is a failure: a count of 0 would report an
    // empty memory for a scale that did not answer.
    if (!ReadPresence(link, presence, capacity)) return -1;

    JsonWriter json;
    const ReplyRule answer = ReplyRule::WholeAnswer();
    // One text for the whole upload, with room for any one-image message from the start: the
    // memory an upload takes does not grow with the number of messages or their texts (only a
    // long message larger than any before widens it).
    std::string text;
    text.reserve(MessageImageSize);
    int32_t count = 0;
    for (int32_t i = 0; i < capacity; ++i) {
        if (!presence.IsPresent(i)) continue;
        if (!Ok(link.RequestData(protocol::CmdMessageRecord, static_cast<uint16_t>(i), answer))) return -1;
        const std::span<const uint8_t, MessageImageSize> record(link.Payload.data(), MessageImageSize);
        if (IsLongHeader(record)) {
            if (!FetchLongMessage(link, LongHeaderFirstFrame(record), text)) return -1;
        } else {
            DecodeMessageImage(record, text);
        }
        ++count;
        if (sink) {
            json.Begin();
            json.AddText("MsgText", text);
            sink(UploadedMessage{i + 1, text, json.Finish().data()});
        }
    }
    return count;
}

}  // namespace kalto
