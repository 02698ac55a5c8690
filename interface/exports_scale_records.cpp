// The handle API: the operations on a scale, one export each.
#include "interface/scale_handle_abi.hpp"

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoScaleSalesCount(KaltoScale* scale) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.SalesCount(); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleItemsPush(KaltoScale* scale, const char* json) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.ItemsPush(json); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleItemsPull(KaltoScale* scale, KaltoRecordCallback callback, void* user) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.ItemsPull(callback, user); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleItemsPullBlocks(KaltoScale* scale, const int32_t* blocks, int32_t count,
                                                       KaltoRecordCallback callback, void* user) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.ItemsPullBlocks(blocks, count, callback, user); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleItemsClear(KaltoScale* scale) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.ItemsClear(); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleHotkeysPush(KaltoScale* scale, const char* json) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.HotkeysPush(json); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleHotkeysPull(KaltoScale* scale, KaltoRecordCallback callback, void* user) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.HotkeysPull(callback, user); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleMessagesPush(KaltoScale* scale, const char* json) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.MessagesPush(json); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleMessagesPull(KaltoScale* scale, KaltoRecordCallback callback, void* user) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.MessagesPull(callback, user); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleMessagesClear(KaltoScale* scale) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.MessagesClear(); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleNutritionTablePush(KaltoScale* scale, const char* json) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.NutritionTablePush(json); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleNutritionPush(KaltoScale* scale, const char* json) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.NutritionPush(json); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleNutritionClear(KaltoScale* scale) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.NutritionClear(); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleSalesPull(KaltoScale* scale, int32_t close, KaltoRecordCallback callback, void* user) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.SalesPull(close != 0, callback, user); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleWeight(KaltoScale* scale, double* weight, int32_t* stable) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.Weight(weight, stable); });
}

KALTO_API int32_t KALTO_CALL kaltoScaleWeightEx(KaltoScale* scale, double* weight, int32_t* stable, char* text, int32_t size) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.Weight(weight, stable, text, size); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleRawSend(KaltoScale* scale, int32_t command, int32_t argument, const uint8_t* data,
                                               int32_t length) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.RawSend(command, argument, data, length); });
}
KALTO_API int32_t KALTO_CALL kaltoScaleRawRequest(KaltoScale* scale, int32_t command, int32_t argument, const uint8_t* data,
                                                  int32_t length, uint8_t* reply, int32_t replySize) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.RawRequest(command, argument, data, length, reply, replySize); });
}

}  // extern "C"
