// Message exports. Not built yet: with a link they answer -1 and send nothing.
#include "interface/export_guard.hpp"
#include "kaltodrv.h"

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoTransferMessage(int32_t, const char*, int32_t) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoClearMessage(void) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoUploadMessage(KaltoCallback) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

}  // extern "C"
