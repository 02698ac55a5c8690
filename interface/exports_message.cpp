// Message exports: write one message, clear the message memory, read every message back.
#include <string_view>

#include "interface/export_guard.hpp"
#include "kaltodrv.h"
#include "records/message_download.hpp"
#include "records/message_upload.hpp"

using namespace kalto;

extern "C" {

// Runs the message operations inside WithLink, so without a link they answer ResultFailed before
// the record code is reached. A null text is turned into an empty view here, because a string_view
// must not be built from a null pointer.
KALTO_API int32_t KALTO_CALL kaltoTransferMessage(int32_t number, const char* text, int32_t) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState&) {
        return TransferMessage(link, number, text ? std::string_view(text) : std::string_view());
    });
}

KALTO_API int32_t KALTO_CALL kaltoClearMessage(void) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState&) { return ClearMessages(link); });
}

KALTO_API int32_t KALTO_CALL kaltoUploadMessage(KaltoCallback callback) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        MessageSink sink;
        // A null callback leaves the sink empty, and the upload still runs with it. The callback's
        // third argument is 0 here, so it carries no total.
        if (callback) sink = [callback](const UploadedMessage& m) { callback(m.json, m.number, 0); };
        return UploadMessages(link, state.messagePresence, sink);
    });
}

}  // extern "C"
