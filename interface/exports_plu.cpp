// PLU exports: thin calls into records/ with the process-wide link and settings.
#include "interface/export_guard.hpp"
#include "kaltodrv.h"
#include "records/hotkeys.hpp"
#include "records/plu_download.hpp"
#include "records/plu_json.hpp"
#include "records/plu_upload.hpp"

using namespace kalto;

extern "C" {

// Moves PLU data and hotkeys between the caller and the scale, with WithLink supplying the link
// and the library state. Writes from a cluster or from JSON use the settings held in that state,
// while ready-made wire records, hotkeys and the clear need only the link. Reading back is the one
// path that calls out to the caller while it runs, so it works on a copy of the settings.
KALTO_API int32_t KALTO_CALL kaltoTransferPLUCluster(const PluRecord* cluster) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        return TransferPluCluster(link, state.values.settings, cluster);
    });
}

KALTO_API int32_t KALTO_CALL kaltoTransferPLU(const uint8_t* data, int32_t length) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState&) { return TransferPluWireRecords(link, data, length); });
}

KALTO_API int32_t KALTO_CALL kaltoClearPLUData(void) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState&) { return ClearPluData(link); });
}

KALTO_API int32_t KALTO_CALL kaltoTransferPLUByJson(const char* json) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        return TransferPluByJson(link, state.values.settings, json);
    });
}

KALTO_API int32_t KALTO_CALL kaltoTransferHotkey(const int32_t* plus, int32_t page) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState&) { return TransferHotkey(link, plus, page); });
}

KALTO_API int32_t KALTO_CALL kaltoUploadPluData(KaltoCallback callback) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        // The settings as they are now: a callback that reconnects must not change them under us.
        const Settings settings = state.values.settings;
        PluJsonSink sink;
        if (callback != nullptr) {
            // The C callback receives a bare pointer without the view's length, so the view has to
            // cover null-terminated text. The last argument is 0 because no total is passed on.
            sink = [callback](std::string_view json, int32_t number) { callback(json.data(), number, 0); };
        }
        return UploadPluData(link, settings, sink);
    });
}

}  // extern "C"
