// Connect and disconnect: the lifecycle of the one process-wide link.
#include "capture/capture_file.hpp"
#include "interface/export_guard.hpp"
#include "kaltodrv.h"

namespace kalto {
namespace {

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// A scale address, optionally followed by ":port" for a scale (or simulator) that does not
// listen on the standard port. Plain addresses and host names never contain a colon.
void SplitHostPort(const std::string& text, std::string& host, int32_t& port) {
    host = text;
    port = ScaleUdpPort;
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.find(':') != colon) return;
    const int32_t parsed = ParseSettingInteger(text.substr(colon + 1), -1);
    if (parsed <= 0 || parsed > 65535) return;
    host = text.substr(0, colon);
    port = parsed;
}

TCorvoComm& EnsureLink(LibraryState& state) {
    if (!state.CurrentLink) state.CurrentLink = std::make_shared<TCorvoComm>();
    return *state.CurrentLink;
}

void DropLink(LibraryState& state) {
    if (state.CurrentLink) state.CurrentLink->Abort();
    state.CurrentLink.reset();
}

// Lets the link go unless a re-entrant call has already replaced it by another.
void DropLinkIfCurrent(LibraryState& state, const std::shared_ptr<TCorvoComm>& link) {
    if (link) link->Abort();
    if (!link || state.CurrentLink == link) DropLink(state);
}

// The capture the settings name: each connection adds a section to the file, written by the
// capture's own thread, and the disconnect writes the rest and closes it. A file that cannot be
// written leaves the link without a capture: the connect itself never fails over a diagnostic.
void AttachCapture(LibraryState& state, TCorvoComm& link) {
    state.capture.reset();
    if (!state.capturePath.empty()) {
        try {
            state.capture = std::make_shared<CaptureFile>(state.capturePath, "kaltodrv", CaptureOptions{.append = true});
        } catch (const CaptureError&) {
            state.capture.reset();
        }
    }
    link.SetWireObserver(state.capture);
}

// Common start of both connects: the link and the settings.
TCorvoComm& PrepareConnect(LibraryState& state, const char* settingsPath) {
    TCorvoComm& link = EnsureLink(state);
    ReadSettingsFile(Text(settingsPath), state);
    link.SetTrace(state.traceOn);
    AttachCapture(state, link);
    return link;
}

// Steps shared by both disconnects: does the scale still answer? Then log out.
int32_t CheckAndLogout(TCorvoComm& link, const LibraryState& state) {
    link.ClearPayload();
    if (!link.RequestData(14, 3)) return ResultFailed;
    link.Logout(state.loginCode);
    return ResultOk;
}

// Both disconnects: check that the scale still answers, log out when it does, close the channel
// (the serial port, or the UDP socket with the address stored) and let the link go whatever the
// scale answered.
int32_t Disconnect(TMode mode, const std::string& host, int32_t port) {
    return Guarded(ResultFailed, [&]() -> int32_t {
        LibraryState& state = State();
        std::shared_ptr<TCorvoComm> link = state.CurrentLink;
        if (!link) return ResultFailed;
        int32_t result = ResultFailed;
        try {
            result = CheckAndLogout(*link, state);
            link->Mode = mode;
            link->OpenChannel(0, host, port);
        } catch (...) {
            result = ResultFailed;
        }
        if (state.CurrentLink == link) DropLink(state);
        state.capture.reset();
        return result;
    });
}

}  // namespace
}  // namespace kalto

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoConnect(int32_t, const char* settingsPath, int32_t, const char* portName,
                                          int32_t baudRate) {
    return Guarded(ResultFailed, [&]() -> int32_t {
        LibraryState& state = State();
        const auto speed = static_cast<uint8_t>(baudRate & 0xFF);
        // The call keeps the link alive while it waits: a message handler may disconnect meanwhile.
        std::shared_ptr<TCorvoComm> held;
        try {
            TCorvoComm& link = PrepareConnect(state, settingsPath);
            held = state.CurrentLink;
            if (speed > tbr115200) {
                // Not a speed of the scale: the connect fails as an unanswered login would.
                DropLinkIfCurrent(state, held);
                return ResultFailed;
            }
            link.Mode = tmCOM;
            link.SetBaudRate(static_cast<TBaudRate>(speed));
            link.CommName = Text(portName);
            link.OpenChannel(1, "", 0);
            if (link.Login(state.loginCode)) return ResultOk;
            DropLinkIfCurrent(state, held);
            return ResultFailed;
        } catch (...) {
            DropLinkIfCurrent(state, held);
            return ResultChannelFailed;
        }
    });
}

KALTO_API int32_t KALTO_CALL kaltoConnectEx(int32_t, const char* settingsPath, const char* host) {
    return Guarded(ResultFailed, [&]() -> int32_t {
        LibraryState& state = State();
        std::shared_ptr<TCorvoComm> held;
        try {
            TCorvoComm& link = PrepareConnect(state, settingsPath);
            held = state.CurrentLink;
            link.Mode = tmTCPIP;
            SplitHostPort(Text(host), link.Host, link.Port);
            if (link.Login(state.loginCode)) return ResultOk;
            DropLinkIfCurrent(state, held);
            return ResultFailed;
        } catch (...) {
            DropLinkIfCurrent(state, held);
            return ResultChannelFailed;
        }
    });
}

KALTO_API int32_t KALTO_CALL kaltoDisConnect(int32_t) { return Disconnect(tmCOM, "", 0); }

KALTO_API int32_t KALTO_CALL kaltoDisConnectEx(const char* host) {
    std::string address;
    int32_t port = ScaleUdpPort;
    SplitHostPort(Text(host), address, port);
    return Disconnect(tmTCPIP, address, port);
}

}  // extern "C"
