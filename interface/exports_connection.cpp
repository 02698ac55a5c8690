// Connect and disconnect: the lifecycle of the one process-wide link, through the session's
// connect sequence.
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

int32_t ConnectResultCode(ConnectResult r) {
    switch (r) {
        case ConnectResult::Ok: return ResultOk;
        case ConnectResult::ChannelFailed: return ResultChannelFailed;
        default: return ResultFailed;
    }
}

int32_t Disconnect(TMode mode, const std::string& host, int32_t port) {
    return Guarded(ResultFailed, [&]() -> int32_t {
        LibraryState& state = State();
        const auto hold = state.Lock();
        return state.Disconnect(mode, host, port);
    });
}

}  // namespace
}  // namespace kalto

using namespace kalto;

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoConnect(int32_t, const char* settingsPath, int32_t, const char* portName, int32_t baudRate) {
    return Guarded(ResultFailed, [&]() -> int32_t {
        LibraryState& state = State();
        const auto hold = state.Lock();
        ReadSettingsInto(Text(settingsPath), state);
        const auto speed = static_cast<uint8_t>(baudRate & 0xFF);
        return ConnectResultCode(state.ConnectSerial(Text(portName), speed, nullptr));
    });
}

KALTO_API int32_t KALTO_CALL kaltoConnectEx(int32_t, const char* settingsPath, const char* host) {
    return Guarded(ResultFailed, [&]() -> int32_t {
        LibraryState& state = State();
        const auto hold = state.Lock();
        ReadSettingsInto(Text(settingsPath), state);
        std::string address;
        int32_t port = ScaleUdpPort;
        SplitHostPort(Text(host), address, port);
        return ConnectResultCode(state.ConnectUdp(address, port, nullptr));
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
