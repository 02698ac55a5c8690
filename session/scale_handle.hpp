#pragma once
// ScaleHandle: what a KaltoScale of the handle API is. One scale session of its own, the target,
// the code page, the last call's code and message, the progress callback and the abort switch.
// Calls on one handle are serialised by the session's lock (a second thread waits); the thread
// in a call may re-enter from a callback. Different handles share nothing mutable.
//
// Every operation answers 0 or a count on success, else a negative KaltoError; LastError() then
// has a message with detail.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "kaltodrv.h"
#include "session/scale_options.hpp"
#include "session/scale_session.hpp"
#include "session/scale_target.hpp"

namespace kalto {

class PullDelivery;

class ScaleHandle {
public:
    // Parses target and options, connects and logs in. On success out holds the handle.
    // osError (may be null): the system's error number when the channel could not be opened.
    static int32_t Open(std::string_view target, std::string_view options, std::unique_ptr<ScaleHandle>& out,
                        std::string& message, int32_t* osError = nullptr);
    ~ScaleHandle();

    // Logs out (when the scale still answers) and closes the channel; the owner then frees the
    // handle. Waits for a call running on another thread.
    int32_t Close();
    // Whether the calling thread is inside a call on this handle (a callback's close then only
    // asks for the close, which the outermost call carries out on its way out).
    bool InCallOnThisThread() const;
    void RequestClose();
    bool CloseRequested() const { return closeRequested; }
    // Whether the running call is to end: aborted, or its handle closed from a callback.
    bool CallEnding() const { return abortRequested.load() || closeRequested.load(); }

    // From any thread: the running call ends with KALTO_ERR_ABORTED before its next exchange.
    void Abort();
    int32_t LastError(char* message, int32_t size);
    // The system's error number behind the last call's channel failure (0: none), its text into
    // text (may be null) as LastError copies.
    int32_t OsError(char* text, int32_t size);
    // The records the last call wrote (a push, as far as the scale acknowledged them) or handed
    // to its callback (a pull), also when it failed part-way.
    int32_t RecordsWritten();
    void SetProgress(KaltoProgressCallback callback, void* user);
    // The retries and interval of the later calls (and the close); KALTO_ERR_BAD_ARGUMENT out of range.
    int32_t SetTimeouts(int32_t retries, int32_t interval);

    int32_t ItemsPush(const char* json);
    int32_t ItemsPull(KaltoRecordCallback callback, void* user);
    int32_t ItemsPullBlocks(const int32_t* blocks, int32_t count, KaltoRecordCallback callback, void* user);
    int32_t ItemsClear();
    int32_t HotkeysPush(const char* json);
    int32_t HotkeysPull(KaltoRecordCallback callback, void* user);
    int32_t MessagesPush(const char* json);
    int32_t MessagesPull(KaltoRecordCallback callback, void* user);
    int32_t MessagesClear();
    int32_t NutritionTablePush(const char* json);
    int32_t NutritionPush(const char* json);
    int32_t NutritionClear();
    int32_t SalesPull(bool close, KaltoRecordCallback callback, void* user);
    // How many sale records the scale holds (nothing is delivered or closed).
    int32_t SalesCount();
    // text (may be NULL): the weight field as the display shows it, cut to size with the zero.
    int32_t Weight(double* weight, int32_t* stable, char* text = nullptr, int32_t size = 0);
    // The target, the speed the login found (serial) and the settings in effect, as JSON
    // (session/scale_info.cpp); answers the size needed, zero included, writing only when it fits.
    int32_t Info(char* json, int32_t size);
    int32_t RawSend(int32_t command, int32_t argument, const uint8_t* data, int32_t length);
    int32_t RawRequest(int32_t command, int32_t argument, const uint8_t* data, int32_t length, uint8_t* reply,
                       int32_t replySize);

    // For the operations (session/handle_*.cpp).
    ScaleSession session;
    ScaleTarget target;
    ScaleOptions options;
    // Reports progress to the host and notes done as the records written so far.
    void Progress(int32_t done, int32_t total);
    // The code and message of a failed exchange, from how the link's last exchange ended.
    int32_t ExchangeFailure(const TCorvoComm& link, std::string_view what);
    // Sets the message of the call in progress.
    int32_t Failure(int32_t code, std::string message);

    // Runs one call: the lock, the abort and close switches, the guard that turns anything thrown
    // into a code, the last error. body(link) answers a result or a negative code.
    template <class Body>
    int32_t Run(Body&& body);

private:
    ScaleHandle() = default;
    int32_t LoginFailure(std::string& message) const;
    int32_t Enter();
    int32_t Leave(int32_t result);

    // The session's link from Open to the handle's end: an abort during the close (whose
    // disconnect lets the session's go) still reaches a link that lives.
    std::shared_ptr<TCorvoComm> link;
    std::atomic<bool> abortRequested{false};
    std::atomic<bool> closeRequested{false};  // set by a callback's close, read after the call
    int32_t depth = 0;
    std::atomic<std::thread::id> callThread{};
    std::string callMessage;  // of the call in progress
    int32_t callOsError = 0;  // of the call in progress
    int32_t callWritten = 0;  // of the call in progress

    mutable std::mutex errorMutex;
    int32_t lastCode = KALTO_OK;
    std::string lastMessage;
    int32_t lastOsError = 0;
    int32_t lastWritten = 0;

    KaltoProgressCallback progress = nullptr;
    void* progressUser = nullptr;
};

// The fixed text of a code.
const char* ErrorText(int32_t code);

}  // namespace kalto

#include "session/scale_handle_run.hpp"
