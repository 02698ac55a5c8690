// Nutrition exports: thin calls into records/nutrition and records/nutrition_json, with the
// process-wide units of the last table.
#include "interface/export_guard.hpp"
#include "kaltodrv.h"
#include "records/nutrition.hpp"
#include "records/nutrition_json.hpp"

using namespace kalto;

extern "C" {

// Sends nutrition tables and PLU nutrition data over the process-wide link, from structs or from
// JSON. The four transfers share state.LastNutritionUnits, which outlives a single call, so what a
// PLU transfer is given depends on what earlier calls left there. Keep that shared reference when
// changing one path, or the struct and JSON forms stop agreeing.
KALTO_API int32_t KALTO_CALL kaltoTransferNutritionTableCluster(const NutritionTableCluster* table) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        if (table == nullptr) return ResultFailed;
        return TransferNutritionTable(link, *table, state.LastNutritionUnits);
    });
}

KALTO_API int32_t KALTO_CALL kaltoTransferNutritionTableClusterByJson(const char* json) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        return TransferNutritionTableJson(link, json, state.LastNutritionUnits);
    });
}

KALTO_API int32_t KALTO_CALL kaltoTransferPluNutritionCluster(const PluNutritionCluster* cluster) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        // Must come before the dereference below. The caller gets the same ResultFailed as for a
        // missing link, so the code alone does not tell the two apart.
        if (cluster == nullptr) return ResultFailed;
        return TransferPluNutrition(link, *cluster, state.LastNutritionUnits);
    });
}

KALTO_API int32_t KALTO_CALL kaltoTransferPluNutritionClusterByJson(const char* json) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState& state) {
        return TransferPluNutritionJson(link, json, state.LastNutritionUnits);
    });
}

KALTO_API int32_t KALTO_CALL kaltoClearPluNutritionData(void) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState&) { return ClearPluNutrition(link); });
}

}  // extern "C"
