#pragma once
// The nutrition table and PLU nutrition records from a host's JSON text (a top-level array of
// objects, keys as in the host records). Entries beyond the twelfth (table) or the fourth
// (PLU nutrition) are not read. A text that is no JSON array of objects, or a PLU nutrition
// entry lacking one of the arrays "isPrint", "percent" and "value", gives -1 and sends nothing.
#include <cstdint>

#include "records/nutrition.hpp"

namespace kalto {

int32_t TransferNutritionTableJson(TCorvoComm& link, const char* json, NutritionUnits& lastUnits);
int32_t TransferPluNutritionJson(TCorvoComm& link, const char* json, const NutritionUnits& units);

}  // namespace kalto
