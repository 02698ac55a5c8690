// Raw frame exports. Not built yet: with a link they answer -1 and send nothing.
#include "interface/export_guard.hpp"
#include "kaltodrv.h"

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoTransfercmddata(int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoUploadData(int32_t, int32_t, int32_t, uint8_t*, int32_t) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoTransferData(const uint8_t*, int32_t, const uint8_t*, int32_t) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

}  // extern "C"
