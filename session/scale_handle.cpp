#include "session/scale_handle.hpp"

#include <algorithm>
#include <cstring>

#include "codec/utf8.hpp"
#include "platform/os_error.hpp"

namespace kalto {

const char* ErrorText(int32_t code) {
    switch (code) {
        case KALTO_OK: return "success";
        case KALTO_ERR_NO_ANSWER: return "the scale did not answer";
        case KALTO_ERR_REFUSED: return "the scale refused the request";
        case KALTO_ERR_NO_DATA: return "the scale has no data for the request";
        case KALTO_ERR_BAD_ARGUMENT: return "bad argument";
        case KALTO_ERR_BAD_REPLY: return "the scale's reply was not the answer to the request";
        case KALTO_ERR_CHANNEL: return "the port or socket failed";
        case KALTO_ERR_BUSY: return "the handle is busy";
        case KALTO_ERR_ABORTED: return "the call was aborted";
        case KALTO_ERR_LOGIN: return "the scale rejected the login code";
        case KALTO_ERR_MEMORY_FULL: return "the scale's memory is full";
        case KALTO_ERR_INTERNAL: return "internal failure";
        case KALTO_ERR_NOT_CLOSED: return "sales arrived during the pull: not closed";
        default: return code > 0 ? "success" : "unknown error code";
    }
}

int32_t ScaleHandle::Open(std::string_view targetText, std::string_view optionsText, std::unique_ptr<ScaleHandle>& out,
                          std::string& message, int32_t* osError) {
    out.reset();
    std::optional<ScaleTarget> target = ParseScaleTarget(targetText, message);
    if (!target) return KALTO_ERR_BAD_ARGUMENT;
    std::optional<ScaleOptions> options = ParseScaleOptions(optionsText, message);
    if (!options) return KALTO_ERR_BAD_ARGUMENT;

    std::unique_ptr<ScaleHandle> h(new ScaleHandle());
    h->target = *target;
    h->options = *options;
    ScaleSession& s = h->session;
    s.values = options->values;
    if (!options->capturePath.empty()) s.values.capturePath = options->capturePath;
    if (std::string why; !s.StartCapture(&why)) {
        message = "option capture: " + why;
        return KALTO_ERR_BAD_ARGUMENT;
    }
    s.retryCount = options->retries;
    s.retryInterval = options->interval;
    s.tracePath = options->tracePath;
    // No notice hook: the handle API never shows anything.
    std::string detail;
    const auto hold = s.Lock();
    const ConnectResult r = target->mode == tmTCPIP
                                ? s.ConnectUdp(target->host, target->port, &detail)
                                : s.ConnectSerial(target->portName, static_cast<uint8_t>(*BaudRateOf(target->baud)), &detail);
    if (r == ConnectResult::ChannelFailed) {
        if (osError) *osError = s.LastChannelOsError();
        message = "cannot open " + target->Describe() + ": " + detail;
        return KALTO_ERR_CHANNEL;
    }
    if (r == ConnectResult::NotAcknowledged) {
        // The link is gone with the failed login; its outcome came back in the message.
        return h->LoginFailure(message);
    }
    h->link = s.Link();
    out = std::move(h);
    return KALTO_OK;
}

ScaleHandle::~ScaleHandle() = default;

int32_t ScaleHandle::LoginFailure(std::string& message) const {
    const std::string where = "login to " + target.Describe() + ": ";
    switch (session.LastLoginOutcome()) {
        case Outcome::Refused: message = where + "the scale rejected the login code"; return KALTO_ERR_LOGIN;
        case Outcome::Acknowledged:
        case Outcome::Data:
        case Outcome::UnexpectedAcknowledgement:
        case Outcome::UnexpectedData:
            message = where + "the scale's reply was not an acknowledgement";
            return KALTO_ERR_BAD_REPLY;
        case Outcome::Aborted: message = where + "the channel failed"; return KALTO_ERR_CHANNEL;
        case Outcome::NoReply:
        default: {
            const std::string wait = std::to_string(options.interval.value_or(DefaultRetryInterval)) + " ms";
            if (target.mode == tmCOM) {
                message = where + "no acknowledgement at any of the five speeds (twice round, " + wait + " each)";
            } else {
                const int32_t attempts = options.retries.value_or(DefaultRetryCount) + 1;
                message = where + "no answer after " + std::to_string(attempts) + " attempts of " + wait;
            }
            return KALTO_ERR_NO_ANSWER;
        }
    }
}

int32_t ScaleHandle::Close() {
    const auto hold = session.Lock();
    if (!session.Link()) return KALTO_OK;
    abortRequested.store(false);
    session.Link()->ClearStop();
    if (options.closeWait) {
        // One attempt each for the check and the logout, bounded by the option.
        session.Link()->SetRetryCount(0);
        session.Link()->RetryInterval = *options.closeWait;
    }
    const int32_t r = session.Disconnect(target.mode, target.host, target.port, options.checkOnClose);
    if (abortRequested.load()) return KALTO_ERR_ABORTED;
    return r == 0 ? KALTO_OK : KALTO_ERR_NO_ANSWER;
}

// Between calls callThread holds the default id, which matches no running thread.
bool ScaleHandle::InCallOnThisThread() const { return callThread.load() == std::this_thread::get_id(); }

void ScaleHandle::RequestClose() {
    // The flag is set before the link is stopped, so the call that sees its exchange fail already
    // finds the reason. Enter does not reset this flag, unlike the abort flag, so later calls are
    // turned away too.
    closeRequested = true;
    if (link) link->RequestStop();
}

// Takes no lock: waiting for the session would mean waiting for the very call that is to be ended.
// An abort that arrives between calls is cleared by the next outermost Enter and has no effect.
void ScaleHandle::Abort() {
    abortRequested.store(true);
    if (link) link->RequestStop();
}

int32_t ScaleHandle::LastError(char* message, int32_t size) {
    const std::lock_guard<std::mutex> hold(errorMutex);
    CopyUtf8Text(lastMessage, message, size);
    return lastCode;
}

void ScaleHandle::SetProgress(KaltoProgressCallback callback, void* user) {
    // Taking the session's lock keeps callback and user from changing halfway through another
    // thread's call.
    const auto hold = session.Lock();
    progress = callback;
    progressUser = user;
}

int32_t ScaleHandle::SetTimeouts(int32_t retries, int32_t interval) {
    return Run([&](TCorvoComm& l) -> int32_t {
        if (retries < 0 || retries > MaxRetryCount)
            throw ShapeError("retries " + std::to_string(retries) + ": give 0 to 10");
        if (interval < 1 || interval > MaxRetryInterval) {
            throw ShapeError("interval " + std::to_string(interval) + ": give milliseconds from 1 to 600000");
        }
        l.SetRetryCount(retries);
        l.RetryInterval = interval;
        options.retries = retries;
        options.interval = interval;
        session.retryCount = retries;
        session.retryInterval = interval;
        return KALTO_OK;
    });
}

void ScaleHandle::Progress(int32_t done, int32_t total) {
    callWritten = done;
    if (progress) progress(progressUser, done, total);
}

int32_t ScaleHandle::OsError(char* text, int32_t size) {
    const std::lock_guard<std::mutex> hold(errorMutex);
    CopyUtf8Text(OsErrorText(lastOsError), text, size);
    return lastOsError;
}

int32_t ScaleHandle::RecordsWritten() {
    const std::lock_guard<std::mutex> hold(errorMutex);
    return lastWritten;
}

// Stores the message for the running call and hands the code back, so callers can return it
// directly. LastError sees it once Leave has run.
int32_t ScaleHandle::Failure(int32_t code, std::string message) {
    callMessage = std::move(message);
    return code;
}

int32_t ScaleHandle::ExchangeFailure(const TCorvoComm& l, std::string_view what) {
    const std::string where = std::string(what) + ": ";
    if (abortRequested.load()) return Failure(KALTO_ERR_ABORTED, where + "aborted");
    if (closeRequested) return Failure(KALTO_ERR_ABORTED, where + "the handle was closed during the call");
    switch (l.LastOutcome()) {
        case Outcome::Refused: return Failure(KALTO_ERR_REFUSED, where + "refused by the scale at " + target.Describe());
        case Outcome::Acknowledged:
        case Outcome::UnexpectedAcknowledgement:
            return Failure(KALTO_ERR_BAD_REPLY,
                           where + "the scale at " + target.Describe() + " acknowledged instead of answering with data");
        case Outcome::Data:
        case Outcome::UnexpectedData:
            return Failure(KALTO_ERR_BAD_REPLY, where + "the scale at " + target.Describe() +
                                                    " answered with data that is not the answer to the request");
        case Outcome::Aborted: {
            // The system's own number, when it gave one (a line that hung up), for OsError.
            callOsError = l.ChannelOsError();
            const std::string why = callOsError != 0 ? ": " + OsErrorText(callOsError) : "";
            return Failure(KALTO_ERR_CHANNEL, where + "the channel to " + target.Describe() + " failed" + why);
        }
        case Outcome::NoReply:
        default: {
            const int32_t attempts = l.RetryCount() + 1;
            return Failure(KALTO_ERR_NO_ANSWER, where + "no answer from " + target.Describe() + " after " +
                                                    std::to_string(attempts) + (attempts == 1 ? " attempt" : " attempts") +
                                                    " of " + std::to_string(l.RetryInterval) + " ms");
        }
    }
}

int32_t ScaleHandle::Enter() {
    if (depth == 0) {
        callThread.store(std::this_thread::get_id());
        abortRequested.store(false);
        if (link) link->ClearStop();
    }
    ++depth;
    callMessage.clear();
    callOsError = 0;
    if (depth == 1) callWritten = 0;
    if (closeRequested) return Failure(KALTO_ERR_ABORTED, "the handle is being closed");
    return KALTO_OK;
}

int32_t ScaleHandle::Leave(int32_t result) {
    --depth;
    if (depth == 0) {
        callThread.store(std::thread::id{});
        if (closeRequested) result = Failure(KALTO_ERR_ABORTED, "the handle was closed during the call");
    }
    if (result < 0 && abortRequested.load() && result != KALTO_ERR_ABORTED) {
        result = Failure(KALTO_ERR_ABORTED, "aborted");
    }
    const std::lock_guard<std::mutex> hold(errorMutex);
    lastCode = result < 0 ? result : KALTO_OK;
    lastMessage = result < 0 ? callMessage : std::string();
    lastOsError = result == KALTO_ERR_CHANNEL ? callOsError : 0;
    if (depth == 0) lastWritten = callWritten;
    return result;
}

}  // namespace kalto
