// Nutrition exports. Not built yet: with a link they answer -1 and send nothing.
#include "interface/export_guard.hpp"
#include "kaltodrv.h"

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoTransferNutritionTableCluster(const NutritionTableCluster*) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoTransferNutritionTableClusterByJson(const char*) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoTransferPluNutritionCluster(const PluNutritionCluster*) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoTransferPluNutritionClusterByJson(const char*) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

KALTO_API int32_t KALTO_CALL kaltoClearPluNutritionData(void) {
    return WithLink(ResultFailed, [&](TCorvoComm&, LibraryState&) { return ResultFailed; });
}

}  // extern "C"
