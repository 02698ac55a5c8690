// Live weight export: a thin call into records/weight.
#include "interface/export_guard.hpp"
#include "kaltodrv.h"
#include "platform/decimal_separator.hpp"
#include "records/weight.hpp"

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoGetPluWeight(double* weight) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState&) {
        // Nowhere to put the weight: refused before anything is sent.
        if (weight == nullptr) return ResultFailed;
        return ReadLiveWeight(link, RegionalDecimalSeparator(), *weight);
    });
}

}  // extern "C"
