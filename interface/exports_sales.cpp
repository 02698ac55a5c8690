// Sales exports: thin calls into records/sale_upload.
#include "interface/export_guard.hpp"
#include "kaltodrv.h"
#include "records/sale_upload.hpp"

using namespace kalto;

namespace {

// Only the low 8 bits of the slot are tested.
bool Closing(int32_t sendClosing) { return (sendClosing & 0xFF) != 0; }

}  // namespace

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoUploadSaleData(int32_t sendClosing, KaltoCallback callback) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        // The settings as they are now: a callback that reconnects must not change them under us.
        const Settings settings = state.values.settings;
        SaleBlockHandler onBlock;
        if (callback != nullptr) {
            onBlock = [callback](const SaleRecord(&records)[2], int32_t, int32_t block, int32_t total) {
                callback(records, block, total);
            };
        }
        return UploadSaleBlocks(link, settings, Closing(sendClosing), onBlock);
    });
}

KALTO_API int32_t KALTO_CALL kaltoUploadSaleDataEx(int32_t sendClosing, KaltoCallback callback) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        const Settings settings = state.values.settings;
        SaleJsonHandler onRecord;
        if (callback != nullptr) {
            onRecord = [callback](std::string_view json, int32_t number, int32_t total) {
                callback(json.data(), number, total);
            };
        }
        return UploadSaleJson(link, settings, Closing(sendClosing), onRecord);
    });
}

}  // extern "C"
