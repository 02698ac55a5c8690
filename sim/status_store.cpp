#include "sim/status_store.hpp"

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {

namespace {
constexpr std::size_t CapacityMarkerOffset = 9;
constexpr std::size_t CapacityOffset = 10;
constexpr uint8_t CapacityMarker = 0xAB;

// Block number 0x0FFF (bytes 0 and 1, low first) of area 0 (byte 2): block 4095 of another area,
// such as the PLU memory's, is no status request.
bool IsStatusRequest(const Request& r) {
    return r.payload.size() >= 3 && r.payload[0] == 0xFF && r.payload[1] == 0x0F && r.payload[2] == 0;
}

}  // namespace

void StatusStore::WriteCapacity(std::span<uint8_t> block) const {
    if (!capacityMarked) return;
    block[CapacityMarkerOffset] = CapacityMarker;
    block[CapacityOffset] = static_cast<uint8_t>((messageCapacity >> 8) & 0xFF);
    block[CapacityOffset + 1] = static_cast<uint8_t>(messageCapacity & 0xFF);
}

void RegisterStatusHandlers(Dispatcher& d) {
    d.On(protocol::CmdMemory, protocol::ArgBlockRead, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (!IsStatusRequest(r)) return std::nullopt;  // another area's block read
        std::array<uint8_t, PayloadSize> block = s.memory.defaultBlock;
        s.memory.weight.WriteText(block);
        s.memory.status.WriteCapacity(block);
        return Reply::WithPayload(r, block);
    });
}

}  // namespace kalto::sim
