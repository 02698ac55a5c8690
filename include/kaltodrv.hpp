/*
 * kaltodrv.hpp: a header-only C++17 wrapper over the scale handle API of kaltodrv.h.
 *
 *   kaltodrv::Scale scale("udp:192.168.1.50", "retries=2;interval=300");
 *   scale.itemsPush(R"([{"LFCode":1001,"Name":"Bananas","UnitPrice":1.29,"WeightUnit":4}])");
 *   for (const std::string& item : scale.itemsPull()) std::cout << item << "\n";
 *
 * - Scale owns one KaltoScale handle (RAII: the destructor logs out and frees; move-only).
 * - Every failure throws kaltodrv::Error, which carries the KaltoError code and the handle's
 *   message with detail (what()).
 * - Pulls come as a vector of JSON texts (a range), or one record at a time to a function that
 *   answers true to go on and false to stop. An exception thrown by that function stops the pull
 *   and is thrown again from the pull, after the library has returned.
 * - Texts are UTF-8; records are the JSON shapes of docs/FILES.md.
 * - Threads: as the C API. One Scale may be used from several threads (calls take turns);
 *   abort() may be called from any thread while a call runs.
 */
#ifndef KALTODRV_HPP
#define KALTODRV_HPP

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kaltodrv.h"

namespace kaltodrv {

class Error : public std::runtime_error {
public:
    Error(int32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int32_t code() const noexcept { return code_; }

private:
    int32_t code_;
};

// One record of a pull: its JSON text (valid during the call), its index from 0, the total or -1.
using RecordFunction = std::function<bool(const char* json, int32_t index, int32_t total)>;
using ProgressFunction = std::function<void(int32_t done, int32_t total)>;

class Scale {
public:
    // Opens and logs in; throws Error with the detail of the failure.
    explicit Scale(const std::string& target, const std::string& options = std::string()) {
        const int32_t r = kaltoScaleOpen(target.c_str(), options.c_str(), &handle_);
        if (r < 0) throw Error(r, Detail(nullptr, r));
    }
    ~Scale() { kaltoScaleClose(handle_); }
    Scale(const Scale&) = delete;
    Scale& operator=(const Scale&) = delete;
    Scale(Scale&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), progress_(std::move(other.progress_)) {
        Rebind();
    }
    Scale& operator=(Scale&& other) noexcept {
        if (this != &other) {
            kaltoScaleClose(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
            progress_ = std::move(other.progress_);
            Rebind();
        }
        return *this;
    }

    KaltoScale* native() const noexcept { return handle_; }

    // Logs out and frees now; throws when the scale did not answer the logout's check (the
    // handle is gone anyway).
    void close() {
        const int32_t r = kaltoScaleClose(std::exchange(handle_, nullptr));
        if (r < 0) throw Error(r, kaltoErrorText(r));
    }
    // From any thread: the running call ends with KALTO_ERR_ABORTED (thrown as Error).
    void abort() noexcept { kaltoScaleAbort(handle_); }

    // Called during long pushes and pulls; an empty function switches it off.
    void onProgress(ProgressFunction progress) {
        progress_ = std::move(progress);
        Check(kaltoScaleSetProgress(handle_, progress_ ? &Scale::Progress : nullptr, this));
    }

    int32_t itemsPush(const std::string& json) { return Check(kaltoScaleItemsPush(handle_, json.c_str())); }
    std::vector<std::string> itemsPull() { return Collect(&kaltoScaleItemsPull); }
    int32_t itemsPull(const RecordFunction& each) { return Pull(&kaltoScaleItemsPull, each); }
    void itemsClear() { Check(kaltoScaleItemsClear(handle_)); }

    int32_t hotkeysPush(const std::string& json) { return Check(kaltoScaleHotkeysPush(handle_, json.c_str())); }
    std::vector<std::string> hotkeysPull() { return Collect(&kaltoScaleHotkeysPull); }
    int32_t hotkeysPull(const RecordFunction& each) { return Pull(&kaltoScaleHotkeysPull, each); }

    int32_t messagesPush(const std::string& json) { return Check(kaltoScaleMessagesPush(handle_, json.c_str())); }
    std::vector<std::string> messagesPull() { return Collect(&kaltoScaleMessagesPull); }
    int32_t messagesPull(const RecordFunction& each) { return Pull(&kaltoScaleMessagesPull, each); }
    void messagesClear() { Check(kaltoScaleMessagesClear(handle_)); }

    int32_t nutritionTablePush(const std::string& json) {
        return Check(kaltoScaleNutritionTablePush(handle_, json.c_str()));
    }
    int32_t nutritionPush(const std::string& json) { return Check(kaltoScaleNutritionPush(handle_, json.c_str())); }
    void nutritionClear() { Check(kaltoScaleNutritionClear(handle_)); }
    // How many sale records the scale holds; nothing is pulled or closed.
    int32_t salesCount() { return Check(kaltoScaleSalesCount(handle_)); }

    // Every sale; with close the scale drops them once every record was delivered.
    std::vector<std::string> salesPull(bool close) {
        std::vector<std::string> out;
        salesPull(close, [&out](const char* json, int32_t, int32_t) {
            out.emplace_back(json);
            return true;
        });
        return out;
    }
    int32_t salesPull(bool close, const RecordFunction& each) {
        Trampoline t{each, nullptr};
        const int32_t r = kaltoScaleSalesPull(handle_, close ? 1 : 0, &Trampoline::Call, &t);
        t.Rethrow();
        return Check(r);
    }

    // The live weight in the scale's weight unit; stable (may be null) tells a stable reading.
    double weight(bool* stable = nullptr) {
        double w = 0;
        int32_t s = 0;
        Check(kaltoScaleWeight(handle_, &w, &s));
        if (stable) *stable = s != 0;
        return w;
    }

    // The live weight with the display's text ("1.500"; "" while the scale settles).
    struct Reading {
        double weight = 0;
        bool stable = false;
        std::string text;
    };
    Reading reading() {
        Reading r;
        int32_t s = 0;
        char text[64] = {};
        Check(kaltoScaleWeightEx(handle_, &r.weight, &s, text, static_cast<int32_t>(sizeof text)));
        r.stable = s != 0;
        r.text = text;
        return r;
    }

    // The target, the speed the login found and the settings in effect (a JSON object).
    std::string info() const {
        return Text(handle_, [this](char* json, int32_t size) { return kaltoScaleInfo(handle_, json, size); });
    }
    // The settings an options text gives, without a scale (a JSON object).
    static std::string optionsInfo(const std::string& options) {
        return Text(nullptr, [&options](char* json, int32_t size) { return kaltoOptionsInfo(options.c_str(), json, size); });
    }

    void rawSend(int32_t command, int32_t argument, const std::vector<uint8_t>& data = {}) {
        Check(kaltoScaleRawSend(handle_, command, argument, data.data(), static_cast<int32_t>(data.size())));
    }
    // The reply's payload.
    std::vector<uint8_t> rawRequest(int32_t command, int32_t argument, const std::vector<uint8_t>& data = {}) {
        std::vector<uint8_t> reply(256);
        const int32_t n = Check(kaltoScaleRawRequest(handle_, command, argument, data.data(), static_cast<int32_t>(data.size()),
                                                     reply.data(), static_cast<int32_t>(reply.size())));
        reply.resize(static_cast<std::size_t>(n) < reply.size() ? static_cast<std::size_t>(n) : reply.size());
        return reply;
    }

private:
    using PullCall = int32_t(KALTO_CALL*)(KaltoScale*, KaltoRecordCallback, void*);

    // Carries a C++ function through the C callback; an exception stops the pull and is kept.
    struct Trampoline {
        const RecordFunction& each;
        std::exception_ptr failure;
        static int32_t KALTO_CALL Call(void* user, const char* json, int32_t index, int32_t total) {
            auto* self = static_cast<Trampoline*>(user);
            try {
                return self->each(json, index, total) ? 0 : 1;
            } catch (...) {
                self->failure = std::current_exception();
                return 1;
            }
        }
        void Rethrow() const {
            if (failure) std::rethrow_exception(failure);
        }
    };

    static void KALTO_CALL Progress(void* user, int32_t done, int32_t total) {
        auto* self = static_cast<Scale*>(user);
        try {
            if (self->progress_) self->progress_(done, total);
        } catch (...) {
            // Progress is a report only: nothing thrown there may cross the library.
        }
    }

    static std::string Detail(KaltoScale* h, int32_t code) {
        char text[512] = {};
        kaltoScaleLastError(h, text, static_cast<int32_t>(sizeof text));
        return text[0] != '\0' ? std::string(text) : std::string(kaltoErrorText(code));
    }

    // A text of a call that answers the size it needs: asked for first, then written.
    // h names the handle whose detail a failure carries (NULL: the thread's).
    template <class Call>
    static std::string Text(KaltoScale* h, Call call) {
        int32_t r = call(nullptr, 0);
        if (r < 1) throw Error(r < 0 ? r : KALTO_ERR_INTERNAL, Detail(h, r));
        std::string out(static_cast<std::size_t>(r), '\0');
        r = call(&out[0], r);
        if (r < 0 || static_cast<std::size_t>(r) != out.size()) throw Error(r < 0 ? r : KALTO_ERR_INTERNAL, Detail(h, r));
        out.resize(out.size() - 1);
        return out;
    }

    int32_t Check(int32_t r) const {
        // Without a handle (moved from, or closed) the thread's last open is no detail of this call.
        if (r < 0 && handle_ == nullptr) throw Error(r, "this kaltodrv::Scale has no handle (moved from or closed)");
        if (r < 0) throw Error(r, Detail(handle_, r));
        return r;
    }

    int32_t Pull(PullCall call, const RecordFunction& each) {
        Trampoline t{each, nullptr};
        const int32_t r = call(handle_, &Trampoline::Call, &t);
        t.Rethrow();
        return Check(r);
    }

    std::vector<std::string> Collect(PullCall call) {
        std::vector<std::string> out;
        Pull(call, [&out](const char* json, int32_t, int32_t) {
            out.emplace_back(json);
            return true;
        });
        return out;
    }

    // The progress trampoline's user pointer follows the object when it moves.
    void Rebind() noexcept {
        if (handle_ && progress_) kaltoScaleSetProgress(handle_, &Scale::Progress, this);
    }

    KaltoScale* handle_ = nullptr;
    ProgressFunction progress_;
};

}  // namespace kaltodrv

#endif /* KALTODRV_HPP */
