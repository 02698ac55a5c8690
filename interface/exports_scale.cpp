// The handle API: open, close, abort, errors, progress.
#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/utf8.hpp"
#include "interface/scale_handle_abi.hpp"
#include "platform/os_error.hpp"
#include "session/scale_info.hpp"

namespace kalto {

OpenFailure& LastOpenFailure() {
    thread_local OpenFailure failure;
    return failure;
}

int32_t NoteOpen(int32_t code, std::string text, int32_t osError) {
    OpenFailure& f = LastOpenFailure();
    f.code = code < 0 ? code : KALTO_OK;
    f.text = code < 0 ? std::move(text) : std::string();
    f.osError = code == KALTO_ERR_CHANNEL ? osError : 0;
    return code;
}

}  // namespace kalto

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoScaleOpen(const char* target, const char* options, KaltoScale** out) {
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        if (out == nullptr) return NoteOpen(KALTO_ERR_BAD_ARGUMENT, "no place for the handle (a null pointer)");
        *out = nullptr;
        if (target == nullptr) return NoteOpen(KALTO_ERR_BAD_ARGUMENT, "no target (a null pointer)");
        std::unique_ptr<ScaleHandle> h;
        std::string message;
        int32_t r = KALTO_ERR_INTERNAL;
        int32_t osError = 0;
        try {
            r = ScaleHandle::Open(target, options ? options : "", h, message, &osError);
        } catch (const std::exception& e) {
            message = std::string("unexpected failure: ") + e.what();
        }
        NoteOpen(r, message, osError);
        if (r == KALTO_OK) {
            AddOpenHandle(h.get());
            *out = reinterpret_cast<KaltoScale*>(h.release());
        }
        return r;
    });
}

KALTO_API int32_t KALTO_CALL kaltoScaleClose(KaltoScale* scale) {
    ScaleHandle* h = HandleOf(scale);
    if (h == nullptr) return KALTO_OK;
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        if (!IsOpenHandle(h)) return KALTO_ERR_BAD_ARGUMENT;
        if (h->InCallOnThisThread()) {
            // From a callback of a call on this handle: that call ends, then the handle goes.
            h->RequestClose();
            return KALTO_OK;
        }
        return CloseAndFree(h);
    });
}

KALTO_API int32_t KALTO_CALL kaltoScaleAbort(KaltoScale* scale) {
    // Found only while open: an abort racing with a close, or after it, touches nothing freed.
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        return WhileOpen(HandleOf(scale), [](ScaleHandle& h) { h.Abort(); }) ? KALTO_OK : KALTO_ERR_BAD_ARGUMENT;
    });
}

KALTO_API int32_t KALTO_CALL kaltoScaleLastError(KaltoScale* scale, char* message, int32_t size) {
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        ScaleHandle* h = HandleOf(scale);
        if (h != nullptr) {
            int32_t code = KALTO_ERR_BAD_ARGUMENT;
            if (WhileOpen(h, [&](ScaleHandle& open) { code = open.LastError(message, size); })) return code;
            CopyUtf8Text("not an open handle (closed already?)", message, size);
            return KALTO_ERR_BAD_ARGUMENT;
        }
        const OpenFailure& failure = LastOpenFailure();
        CopyUtf8Text(failure.text, message, size);
        return failure.code;
    });
}

KALTO_API const char* KALTO_CALL kaltoErrorText(int32_t code) { return ErrorText(code); }

KALTO_API int32_t KALTO_CALL kaltoScaleSetProgress(KaltoScale* scale, KaltoProgressCallback progress, void* user) {
    return OnHandle(scale, [&](ScaleHandle& h) {
        h.SetProgress(progress, user);
        return KALTO_OK;
    });
}

KALTO_API int32_t KALTO_CALL kaltoScaleSetTimeouts(KaltoScale* scale, int32_t retries, int32_t interval) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.SetTimeouts(retries, interval); });
}

KALTO_API int32_t KALTO_CALL kaltoScaleRecordsWritten(KaltoScale* scale) {
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        int32_t written = KALTO_ERR_BAD_ARGUMENT;
        WhileOpen(HandleOf(scale), [&](ScaleHandle& h) { written = h.RecordsWritten(); });
        return written;
    });
}

KALTO_API int32_t KALTO_CALL kaltoScaleOsError(KaltoScale* scale, char* text, int32_t size) {
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        ScaleHandle* h = HandleOf(scale);
        if (h == nullptr) {
            const int32_t os = LastOpenFailure().osError;
            CopyUtf8Text(OsErrorText(os), text, size);
            return os;
        }
        int32_t os = KALTO_ERR_BAD_ARGUMENT;
        if (!WhileOpen(h, [&](ScaleHandle& open) { os = open.OsError(text, size); })) CopyUtf8Text("", text, size);
        return os;
    });
}

KALTO_API int32_t KALTO_CALL kaltoScaleInfo(KaltoScale* scale, char* json, int32_t size) {
    return OnHandle(scale, [&](ScaleHandle& h) { return h.Info(json, size); });
}

KALTO_API int32_t KALTO_CALL kaltoOptionsInfo(const char* options, char* json, int32_t size) {
    return Guarded(KALTO_ERR_INTERNAL, [&]() -> int32_t {
        if (json == nullptr && size > 0) return NoteOpen(KALTO_ERR_BAD_ARGUMENT, "no place for the text (a null pointer)");
        std::string error;
        const std::optional<ScaleOptions> parsed = ParseScaleOptions(options ? options : "", error);
        NoteOpen(parsed ? KALTO_OK : KALTO_ERR_BAD_ARGUMENT, error);
        if (!parsed) return KALTO_ERR_BAD_ARGUMENT;
        return CopyJsonText(OptionsInfoJson(*parsed), json, size);
    });
}

}  // extern "C"
