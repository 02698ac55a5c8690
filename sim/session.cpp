// Login, logout and the block read that no store claims.
#include "codec/frame_layout.hpp"
#include "codec/packed_decimal.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {
namespace {

// Offsets of the session frames, counted in the payload.
constexpr std::size_t CodeInPayload = LoginCodeOffset - FramePayloadOffset;
constexpr std::size_t SpeedInPayload = LoginSpeedOffset - FramePayloadOffset;

// Needs a payload that reaches the end of the code; both callers test for a full one first.
uint32_t ReadLoginCode(std::span<const uint8_t> payload) {
    return ReadPackedLittle(payload.subspan(CodeInPayload).first<LoginCodeSize>());
}

}  // namespace

void RegisterSessionHandlers(Dispatcher& d) {
    d.On(protocol::CmdMemory, protocol::ArgLogin, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        // The size test must come first, since the code is read from a full payload only. A
        // refused login changes nothing, so an earlier accepted one stands.
        if (r.payload.size() < PayloadSize || ReadLoginCode(r.payload) != s.loginCode) return Reply::Refusal();
        s.loggedIn = true;
        // Stored as received, without a range check; SerialServer compares it with the size of its
        // baud table before using it as an index.
        s.loginSpeedCode = r.payload[SpeedInPayload];
        return Reply::Acknowledge();
    });
    d.On(protocol::CmdMemory, protocol::ArgLogout, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.payload.size() < PayloadSize || ReadLoginCode(r.payload) != s.loginCode) return Reply::Refusal();
        // loginSpeedCode keeps its value, as it describes the last accepted login and not the
        // current session.
        s.loggedIn = false;
        return Reply::Acknowledge();
    });
    // Stores claim their own areas first.
    d.Otherwise(protocol::CmdMemory, protocol::ArgBlockRead, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        return Reply::WithPayload(r, s.memory.defaultBlock);
    });
}

}  // namespace kalto::sim
