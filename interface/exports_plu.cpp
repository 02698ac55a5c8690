// PLU exports. Not built yet: with a link they answer -1 and send nothing.
#include "interface/export_guard.hpp"
#include "kaltodrv.h"

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoTransferPLUCluster(const PluRecord*) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoTransferPLU(const uint8_t*, int32_t) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoClearPLUData(void) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoTransferPLUByJson(const char*) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoTransferHotkey(const int32_t*, int32_t) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoUploadPluData(KaltoCallback) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

}  // extern "C"
