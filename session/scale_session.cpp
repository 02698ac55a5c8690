#include "session/scale_session.hpp"

#include <exception>

#include "capture/capture_file.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "platform/serial_port.hpp"
#include "platform/udp_socket.hpp"
#include "records/block_read.hpp"

namespace kalto {
namespace {

// The text of the exception being handled, and the system's error number behind it (0: none).
std::string CurrentErrorText(int32_t& osError) {
    osError = 0;
    try {
        throw;
    } catch (const SocketError& e) {
        osError = e.osError;
        return e.what();
    } catch (const SerialError& e) {
        osError = e.osError;
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

}  // namespace

// The members are initialised in the order the class declares them, hold before link, so the link
// is copied and the call counted under the lock.
ScaleSession::Call::Call(ScaleSession& s) : session(s), hold(s.mutex), link(s.link) { ++session.callsOnLink; }

// Runs before hold is destroyed, so the count also goes down under the lock.
ScaleSession::Call::~Call() { --session.callsOnLink; }

TCorvoComm& ScaleSession::PrepareLink() {
    if (link && callsOnLink > 0) {
        // A call is running on this link (the connect came from its callback or a message
        // handler): that call ends here, and nothing more goes out on the link it holds.
        link->RequestStop();
        link->Abort();
        link.reset();
    }
    if (!link) {
        link = std::make_shared<TCorvoComm>();
        if (retryCount) link->SetRetryCount(*retryCount);
        if (retryInterval) link->RetryInterval = *retryInterval;
        if (!tracePath.empty()) link->SetTracePath(tracePath);
    }
    // Set at every connect, on a reused link too, because values may have changed since the last
    // one; the retry settings and the trace path are given only to a new link.
    link->OnNotice = noticeHook;
    link->SetTrace(values.traceOn);
    StartCapture(nullptr);
    link->SetWireObserver(capture);
    return *link;
}

bool ScaleSession::StartCapture(std::string* error) {
    if (capture && captureOpenOn == values.capturePath) return true;
    // Lets go of a capture on another path before the new one is opened.
    capture.reset();
    captureOpenOn = values.capturePath;
    if (values.capturePath.empty()) return true;
    try {
        capture = std::make_shared<CaptureFile>(values.capturePath, "kaltodrv", CaptureOptions{.append = true});
        return true;
    } catch (const CaptureError& e) {
        if (error) *error = e.what();
        captureOpenOn.clear();
        return false;
    }
}

void ScaleSession::DropLink() {
    if (link) {
        link->RequestStop();
        link->Abort();
    }
    link.reset();
}

void ScaleSession::DropLinkIfCurrent(const std::shared_ptr<TCorvoComm>& held) {
    // held is null when PrepareLink threw, and then the session's link goes. If a re-entrant
    // connect has put another link in place, only held is aborted and the new link stays.
    if (held) held->Abort();
    if (!held || link == held) DropLink();
}

ConnectResult ScaleSession::Connect(std::string* detail, const std::function<bool(TCorvoComm&)>& aim) {
    std::shared_ptr<TCorvoComm> held;
    try {
        TCorvoComm& l = PrepareLink();
        held = link;
        if (!aim(l)) {
            DropLinkIfCurrent(held);
            return ConnectResult::NotAcknowledged;
        }
        const bool ok = Ok(l.Login(values.loginCode));
        lastLoginOutcome = l.LastOutcome();
        if (ok) return ConnectResult::Ok;
        DropLinkIfCurrent(held);
        return ConnectResult::NotAcknowledged;
    } catch (...) {
        const std::string text = CurrentErrorText(lastChannelOsError);
        if (detail) *detail = text;
        DropLinkIfCurrent(held);
        return ConnectResult::ChannelFailed;
    }
}

ConnectResult ScaleSession::ConnectUdp(const std::string& host, int32_t port, std::string* detail) {
    return Connect(detail, [&](TCorvoComm& l) {
        l.Mode = tmTCPIP;
        l.Host = host;
        l.Port = port;
        return true;
    });
}

ConnectResult ScaleSession::ConnectSerial(const std::string& portName, uint8_t speedCode, std::string* detail) {
    return Connect(detail, [&](TCorvoComm& l) {
        if (speedCode > tbr115200) return false;
        l.Mode = tmCOM;
        l.SetBaudRate(static_cast<TBaudRate>(speedCode));
        l.CommName = portName;
        l.OpenChannel(1, "", 0);
        return true;
    });
}

bool ScaleSession::CheckAndLogout(TCorvoComm& l) const {
    l.ClearPayload();
    if (!Ok(l.RequestData(protocol::CmdMemory, protocol::ArgBlockRead))) return false;
    l.Logout(values.loginCode);
    return true;
}

int32_t ScaleSession::Disconnect(TMode mode, const std::string& host, int32_t port, bool check) {
    const std::shared_ptr<TCorvoComm> held = link;
    if (!held) return -1;
    int32_t result = -1;
    try {
        result = (check ? CheckAndLogout(*held) : Ok(held->Logout(values.loginCode))) ? 0 : -1;
        held->Mode = mode;
        held->OpenChannel(0, host, port);
    } catch (...) {
        result = -1;
    }
    if (link == held) DropLink();
    // The link (and a call still holding it) keeps the capture until it goes.
    capture.reset();
    captureOpenOn.clear();
    return result;
}

}  // namespace kalto
