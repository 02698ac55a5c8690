// Label messages on a handle: {"Number": 1 to 65535, "MsgText": "..."}.
#include "codec/message_image.hpp"
#include "records/message_download.hpp"
#include "records/message_upload.hpp"
#include "session/pull_delivery.hpp"
#include "session/scale_handle.hpp"

namespace kalto {
namespace {

constexpr int64_t MaxMessageNumber = 65535;
// The image holds 249 text bytes, but its last three do not read back.
constexpr std::size_t MaxMessageBytes = 246;
constexpr std::size_t MaxMessageBytesWithSecondTable = 241;
constexpr std::size_t SecondTableLineBreaks = 7;

std::size_t LineBreaks(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n' ? 1 : 0;
    return n;
}

}  // namespace

int32_t ScaleHandle::MessagesPush(const char* json) {
    return Run([&](TCorvoComm& l) -> int32_t {
        const std::vector<nlohmann::json> records = ParseRecordArray(json, "messages");
        std::vector<std::pair<int32_t, std::string>> messages;
        UniqueKeys numbers("messages", "Number");
        for (std::size_t i = 0; i < records.size(); ++i) {
            const FieldReader r(records[i], "message " + std::to_string(i + 1), {"Number", "MsgText"});
            const int64_t number = r.Integer("Number", 1, MaxMessageNumber, 0, true);
            if (!r.Has("MsgText")) r.Fail("MsgText", "required");
            std::string text = r.Text("MsgText", MessageImageSize, options.codePage, false, true);
            const std::size_t kept = text.find_last_not_of(' ') == std::string::npos ? 0 : text.find_last_not_of(' ') + 1;
            const std::size_t limit = LineBreaks(text) >= SecondTableLineBreaks ? MaxMessageBytesWithSecondTable
                                                                                : MaxMessageBytes;
            if (kept > limit || LineBreaks(text) > MessageMaxLineBreaks || !MessageTextFits(text)) {
                r.Fail("MsgText", "does not fit one message (at most " + std::to_string(limit) + " bytes and " +
                                      std::to_string(MessageMaxLineBreaks) + " line breaks)");
            }
            numbers.Add(number, i);
            messages.emplace_back(static_cast<int32_t>(number), std::move(text));
        }
        int32_t done = 0;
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
        const int32_t r = UploadMessages(l, session.messagePresence, [&](const UploadedMessage& m) {
            json.Begin();
            json.Integer("Number", m.number);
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
