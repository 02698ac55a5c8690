// Login, logout and the block read that no store claims.
#include "sim/scale_sim.hpp"

namespace kalto::sim {
namespace {

constexpr uint8_t CmdSession = 14;
constexpr uint16_t ArgLogin = 1;
constexpr uint16_t ArgLogout = 2;
constexpr uint16_t ArgBlockRead = 3;
constexpr std::size_t SpeedCodeOffset = 10;  // in the payload

// Four packed-decimal bytes, least significant byte first.
uint32_t ReadLoginCode(std::span<const uint8_t> payload) {
    uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        const uint8_t b = payload[i];
        value = value * 100 + static_cast<uint32_t>((b >> 4) * 10 + (b & 0x0F));
    }
    return value;
}

}  // namespace

void RegisterSessionHandlers(Dispatcher& d) {
    d.On(CmdSession, ArgLogin, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.payload.size() < PayloadSize || ReadLoginCode(r.payload) != s.loginCode) return Reply::Refusal();
        s.loggedIn = true;
        s.loginSpeedCode = r.payload[SpeedCodeOffset];
        return Reply::Acknowledge();
    });
    d.On(CmdSession, ArgLogout, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.payload.size() < PayloadSize || ReadLoginCode(r.payload) != s.loginCode) return Reply::Refusal();
        s.loggedIn = false;
        return Reply::Acknowledge();
    });
    // Stores claim their own areas first.
    d.Otherwise(CmdSession, ArgBlockRead, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        return Reply::WithPayload(r, s.memory.defaultBlock);
    });
}

}  // namespace kalto::sim
