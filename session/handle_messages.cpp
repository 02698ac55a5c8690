// Label messages on a handle: {"Number": 1 to 65535, "MsgText": "..."}, checked against the
// table of message limits (session/field_limits.hpp).
#include "codec/message_image.hpp"
#include "records/message_download.hpp"
#include "records/message_upload.hpp"
#include "session/field_limits.hpp"
#include "session/pull_delivery.hpp"
#include "session/scale_handle.hpp"

namespace kalto {

// Every message is read, converted and measured before the first is sent; the second loop then
// only transfers.
int32_t ScaleHandle::MessagesPush(const char* json) {
    return Run([&](TCorvoComm& l) -> int32_t {
        const std::vector<nlohmann::json> records = ParseRecordArray(json, "messages");
        std::vector<std::pair<int32_t, std::string>> messages;
        UniqueKeys numbers("messages", "Number");
        const FieldLimit& numberLimit = MessageLimit("Number");
        const FieldLimit& textLimit = MessageLimit("MsgText");
        for (std::size_t i = 0; i < records.size(); ++i) {
            const FieldReader r(records[i], "message " + std::to_string(i + 1), {"Number", "MsgText"});
            const int64_t number = r.Integer("Number", numberLimit.min, numberLimit.max, 0, numberLimit.required);
            // Required, and may be empty (an empty message).
            if (textLimit.required && !r.Has("MsgText")) r.Fail("MsgText", "required");
            // Measured as the scale reads it back, below.
            std::string text = r.Text("MsgText", std::string::npos, options.codePage, false, true);
            // One check covers both the bytes and the line breaks, and it runs on the text already
            // converted to the scale's code page, because its length there can differ from that in
            // the JSON. By the limits, 244 bytes fit with 3 line breaks but not with 7, where 241
            // is the most.
            if (!MessageTextReadsBack(text)) {
                r.Fail("MsgText", "does not fit one message (at most " + std::to_string(textLimit.bytes) + " bytes, " +
                                      std::to_string(MessageTextBytesWithSecondTable) + " with " +
                                      std::to_string(MessageLineBreaksForSecondTable) + " line breaks or more, and " +
                                      std::to_string(textLimit.lineBreaks) + " line breaks)");
            }
            // Two records with one number would otherwise both be sent to the same message.
            numbers.Add(number, i);
            messages.emplace_back(static_cast<int32_t>(number), std::move(text));
        }
        int32_t done = 0;
        // Sends in the order of the file. A failure ends the push with the earlier messages
        // already transferred, and the error names the message's own Number, whereas errors in
        // reading name its position in the file.
        for (const auto& [number, text] : messages) {
            if (TransferMessage(l, number, text) != 0) {
                return ExchangeFailure(l, "messages push, message " + std::to_string(number));
            }
            Progress(++done, static_cast<int32_t>(messages.size()));
        }
        return done;
    });
}

int32_t ScaleHandle::MessagesPull(KaltoRecordCallback callback, void* user) {
    return Run([&](TCorvoComm& l) -> int32_t {
        PullDelivery delivery(*this, l, callback, user);
        RecordWriter json;
        // The presence data belongs to the session and not to this call, so it outlives the pull.
        const int32_t r = UploadMessages(l, session.messagePresence, [&](const UploadedMessage& m) {
            json.Begin();
            json.Integer("Number", m.number);
            // Uses the same code page as the push, so that a pulled text can be pushed again.
            json.ScaleText("MsgText", m.text, options.codePage);
            delivery.Deliver(json.Finish(), -1);
        });
        return delivery.Result(r, "messages pull");
    });
}

int32_t ScaleHandle::MessagesClear() {
    return Run([&](TCorvoComm& l) -> int32_t {
        if (ClearMessages(l) != 0) return ExchangeFailure(l, "messages clear");
        return KALTO_OK;
    });
}

}  // namespace kalto
