#pragma once
// The C ABI of the handle API: a KaltoScale* is a ScaleHandle*; every export runs inside one
// guard, and a handle whose close a callback asked for is freed when its outermost call ends.
#include <string>

#include "interface/export_guard.hpp"
#include "interface/open_handles.hpp"
#include "kaltodrv.h"
#include "session/scale_handle.hpp"

namespace kalto {

inline ScaleHandle* HandleOf(KaltoScale* scale) { return reinterpret_cast<ScaleHandle*>(scale); }

// Closes the handle and frees it once it is no longer found as open (a racing abort done).
inline int32_t CloseAndFree(ScaleHandle* h) {
    const int32_t r = h->Close();
    if (RemoveOpenHandle(h)) delete h;
    return r;
}

// Frees a handle whose close was asked for from a callback, once no call runs on it.
inline void FinishClose(ScaleHandle* h) {
    if (!h->CloseRequested() || h->InCallOnThisThread()) return;
    CloseAndFree(h);
}

// Runs one operation on a handle: KALTO_ERR_BAD_ARGUMENT for a null handle or one that is not
// open (closed already), KALTO_ERR_INTERNAL for anything that escapes.
template <class Body>
int32_t OnHandle(KaltoScale* scale, Body&& body) noexcept {
    ScaleHandle* h = HandleOf(scale);
    if (h == nullptr || !IsOpenHandle(h)) return KALTO_ERR_BAD_ARGUMENT;
    const int32_t result = Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t { return body(*h); });
    Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        FinishClose(h);
        return 0;
    });
    return result;
}

// The code and detail of the calling thread's last kaltoScaleOpen or kaltoOptionsInfo (KALTO_OK
// and no text when it succeeded), which kaltoScaleLastError(NULL, ...) answers.
struct OpenFailure {
    int32_t code = KALTO_OK;
    std::string text;
    int32_t osError = 0;  // the system's error number when the channel could not be opened
};
OpenFailure& LastOpenFailure();
// Notes the outcome of an open or an options check; answers code.
int32_t NoteOpen(int32_t code, std::string text, int32_t osError = 0);

}  // namespace kalto
