#pragma once
// The C ABI of the handle API: a KaltoScale* is a ScaleHandle*; every export runs inside one
// guard, and a handle whose close a callback asked for is freed when its outermost call ends.
#include <string>

#include "interface/export_guard.hpp"
#include "kaltodrv.h"
#include "session/scale_handle.hpp"

namespace kalto {

inline ScaleHandle* HandleOf(KaltoScale* scale) { return reinterpret_cast<ScaleHandle*>(scale); }

// Frees a handle whose close was asked for from a callback, once no call runs on it.
inline void FinishClose(ScaleHandle* h) {
    if (!h->CloseRequested() || h->InCallOnThisThread()) return;
    h->Close();
    delete h;
}

// Runs one operation on a handle: KALTO_ERR_BAD_ARGUMENT for a null handle, KALTO_ERR_INTERNAL
// for anything that escapes.
template <class Body>
int32_t OnHandle(KaltoScale* scale, Body&& body) noexcept {
    ScaleHandle* h = HandleOf(scale);
    if (h == nullptr) return KALTO_ERR_BAD_ARGUMENT;
    const int32_t result = Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t { return body(*h); });
    Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        FinishClose(h);
        return 0;
    });
    return result;
}

// The detail of the calling thread's last failed kaltoScaleOpen.
std::string& OpenFailureText();

}  // namespace kalto
