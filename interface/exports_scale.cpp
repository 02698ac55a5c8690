// The handle API: open, close, abort, errors, progress.
#include <algorithm>
#include <cstring>
#include <memory>

#include "interface/scale_handle_abi.hpp"
#include "session/scale_info.hpp"

namespace kalto {

// Opens, closes, aborts and describes scale handles, and reports their errors. A failed open
// leaves no handle to hold its message, so the text is kept per thread and read by calling
// kaltoScaleLastError with a null handle on that same thread. kaltoOptionsInfo shares this text,
// so a later call of either kind replaces it. Once a handle exists, its errors are asked of the
// handle itself.
std::string& OpenFailureText() {
    thread_local std::string text;
    return text;
}

}  // namespace kalto

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoScaleOpen(const char* target, const char* options, KaltoScale** out) {
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        if (out == nullptr) {
            OpenFailureText() = "no place for the handle (a null pointer)";
            return KALTO_ERR_BAD_ARGUMENT;
        }
        *out = nullptr;
        if (target == nullptr) {
            OpenFailureText() = "no target (a null pointer)";
            return KALTO_ERR_BAD_ARGUMENT;
        }
        std::unique_ptr<ScaleHandle> h;
        std::string message;
        const int32_t r = ScaleHandle::Open(target, options ? options : "", h, message);
        // Success clears the text, so an older failure on this thread is not reported after a good
        // open.
        OpenFailureText() = r == KALTO_OK ? std::string() : message;
        // Ownership passes to the caller only on KALTO_OK, and kaltoScaleClose is what ends it. On
        // other results out stays null and the unique_ptr frees whatever it holds.
        if (r == KALTO_OK) *out = reinterpret_cast<KaltoScale*>(h.release());
        return r;
    });
}

KALTO_API int32_t KALTO_CALL kaltoScaleClose(KaltoScale* scale) {
    ScaleHandle* h = HandleOf(scale);
    if (h == nullptr) return KALTO_OK;
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        // Deleting here would destroy the handle under the call that is still using it further up
        // this thread's stack. KALTO_OK therefore means the close was requested, not that it has
        // finished.
        if (h->InCallOnThisThread()) {
            // From a callback of a call on this handle: that call ends, then the handle goes.
            h->RequestClose();
            return KALTO_OK;
        }
        const int32_t r = h->Close();
        // The handle is deleted even when Close returned an error, so the caller must not use it
        // again or retry the close.
        delete h;
        return r;
    });
}

KALTO_API int32_t KALTO_CALL kaltoScaleAbort(KaltoScale* scale) {
    ScaleHandle* h = HandleOf(scale);
    if (h == nullptr) return KALTO_ERR_BAD_ARGUMENT;
    // Called directly rather than through OnHandle, because an abort has to reach the handle from
    // another thread while a call is running.
    h->Abort();
    return KALTO_OK;
}

KALTO_API int32_t KALTO_CALL kaltoScaleLastError(KaltoScale* scale, char* message, int32_t size) {
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        ScaleHandle* h = HandleOf(scale);
        if (h != nullptr) return h->LastError(message, size);
        const std::string& text = OpenFailureText();
        if (message != nullptr && size > 0) {
            // One byte is kept for the terminator: with a size of 10, a text of 25 characters is
            // cut to 9 and message[9] ends it.
            const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
            std::memcpy(message, text.data(), n);
            message[n] = '\0';
        }
        // Tells whether a failure text is stored, not which code the failed call returned.
        return text.empty() ? KALTO_OK : KALTO_ERR_BAD_ARGUMENT;
    });
}

KALTO_API const char* KALTO_CALL kaltoErrorText(int32_t code) { return ErrorText(code); }

KALTO_API int32_t KALTO_CALL kaltoScaleSetProgress(KaltoScale* scale, KaltoProgressCallback progress, void* user) {
    return OnHandle(scale, [&](ScaleHandle& h) {
        h.SetProgress(progress, user);
        return KALTO_OK;
    });
}

KALTO_API int32_t KALTO_CALL kaltoScaleInfo(KaltoScale* scale, char* json, int32_t size) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.Info(json, size); });
}

KALTO_API int32_t KALTO_CALL kaltoOptionsInfo(const char* options, char* json, int32_t size) {
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        // A null json with size 0 is let through as the query for the needed size; only a null
        // json with a positive size is refused.
        if (json == nullptr && size > 0) {
            OpenFailureText() = "no place for the text (a null pointer)";
            return KALTO_ERR_BAD_ARGUMENT;
        }
        std::string error;
        const std::optional<ScaleOptions> parsed = ParseScaleOptions(options ? options : "", error);
        OpenFailureText() = parsed ? std::string() : error;
        if (!parsed) return KALTO_ERR_BAD_ARGUMENT;
        return CopyJsonText(OptionsInfoJson(*parsed), json, size);
    });
}

}  // extern "C"
