#pragma once
// ScaleSession: one scale as the library serves it. It holds the link, the values the record
// operations use (settings, login code, trace), the tables that outlive a connection, the
// connect / login / check / logout sequence, and the lock that lets one call at a time use it.
// The exported API drives one process-wide session; each handle of the handle API has its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "link/corvo_comm.hpp"
#include "records/message_presence.hpp"
#include "records/nutrition.hpp"
#include "settings/settings_file.hpp"

namespace kalto {

enum class ConnectResult : uint8_t {
    Ok,
    NotAcknowledged,  // the login was not acknowledged (the link's LastOutcome() tells how)
    ChannelFailed,    // the port or socket failed; the detail says why
};

class ScaleSession {
public:
    ScaleSession() = default;
    ScaleSession(const ScaleSession&) = delete;
    ScaleSession& operator=(const ScaleSession&) = delete;

    // What the operations use. The exported API reads them from the settings file at every
    // connect; a handle sets them once, from its options.
    SettingsFileValues values;
    // Kept from the session's start to its end, across connections: a message upload whose
    // presence step goes unanswered works on the blocks earlier uploads read.
    MessagePresenceTable messagePresence;
    // Units of the last nutrition table sent; they scale the PLU nutrition values.
    NutritionUnits LastNutritionUnits{};

    // Given to every link the session connects (none: the link only traces the notice).
    std::function<void(const std::string&)> noticeHook;
    // Applied to a link when the session creates it; unset keeps the link's defaults.
    std::optional<int32_t> retryCount;
    std::optional<int32_t> retryInterval;
    std::string tracePath;

    // The link, shared: a call keeps the one it started on even when a re-entrant connect or
    // disconnect replaces or lets go the session's.
    std::shared_ptr<TCorvoComm> Link() const { return link; }

    // Connect and log in. The session's link is reused with its properties, unless a call is
    // running on it: then that call is ended (its link stopped) and a new link takes its place.
    // A connect that fails lets the link go (unless a re-entrant call already replaced it).
    // detail (may be null) receives the channel's error text.
    ConnectResult ConnectUdp(const std::string& host, int32_t port, std::string* detail);
    // speedCode: a TBaudRate value; one above tbr115200 fails as an unanswered login would.
    ConnectResult ConnectSerial(const std::string& portName, uint8_t speedCode, std::string* detail);

    // Asks whether the scale still answers (an all-zero block read) and logs out when it does;
    // true when it answered. Throws what the channel throws.
    bool CheckAndLogout(TCorvoComm& link) const;
    // Check (unless check is false) and logout, then the channel closed (the serial port; for UDP the address stored)
    // and the link let go whatever the scale answered. 0 when the check was answered, else -1;
    // -1 at once without a link.
    int32_t Disconnect(TMode mode, const std::string& host, int32_t port, bool check = true);
    // Stops the link (ending any call running on it) and lets it go.
    void DropLink();
    // Opens the capture that values.capturePath names (a new section of that file), unless one is
    // open on it; false, with the reason in error (may be null), when the file cannot be
    // written. Every connect starts it (a failure leaves that connection without a capture);
    // the disconnect writes the rest and closes it.
    bool StartCapture(std::string* error);
    // How the last connect's login ended (an OutcomeXxx of the link), also after a failed
    // connect let the link go.
    Outcome LastLoginOutcome() const { return lastLoginOutcome; }
    // The system's error number of the last connect whose channel failed (0: none was given).
    int32_t LastChannelOsError() const { return lastChannelOsError; }

    // One call of an operation on the session's link: holds the session's lock for its length
    // (the thread holding it may re-enter, as a window-message handler or a callback does) and
    // its own reference to the link. link is null when the session has none.
    class Call {
    public:
        explicit Call(ScaleSession& session);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        const std::shared_ptr<TCorvoComm>& Link() const { return link; }
        // Whether a re-entrant connect or disconnect ended this call's link under it.
        bool LinkEnded() const { return link && link->StopRequested() && session.link != link; }

    private:
        ScaleSession& session;
        std::unique_lock<std::recursive_mutex> hold;
        std::shared_ptr<TCorvoComm> link;
    };

    // The session's lock without a call, for the connects and disconnects.
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex); }

private:
    TCorvoComm& PrepareLink();
    void DropLinkIfCurrent(const std::shared_ptr<TCorvoComm>& held);
    // Readies the link, lets `aim` set its channel (false: a setting the link cannot take), and
    // logs in; a channel that fails is ChannelFailed with its text in `detail`.
    ConnectResult Connect(std::string* detail, const std::function<bool(TCorvoComm&)>& aim);

    std::shared_ptr<TCorvoComm> link;
    std::shared_ptr<WireObserver> capture;
    std::string captureOpenOn;
    std::recursive_mutex mutex;
    int32_t callsOnLink = 0;
    Outcome lastLoginOutcome = Outcome::NoReply;
    int32_t lastChannelOsError = 0;
};

}  // namespace kalto
