#include "sim/status_store.hpp"

#include "sim/scale_sim.hpp"

namespace kalto::sim {

namespace {

constexpr uint8_t CmdStatus = 14;
constexpr uint16_t ArgBlockRead = 3;
constexpr uint8_t StatusRequest0 = 0xFF;
constexpr uint8_t StatusRequest1 = 0x0F;
constexpr std::size_t CapacityMarkerOffset = 9;
constexpr std::size_t CapacityOffset = 10;
constexpr uint8_t CapacityMarker = 0xAB;

}  // namespace

std::array<uint8_t, 256> StatusStore::Block() const {
    std::array<uint8_t, 256> block{};
    if (capacityMarked) {
        block[CapacityMarkerOffset] = CapacityMarker;
        block[CapacityOffset] = static_cast<uint8_t>((messageCapacity >> 8) & 0xFF);
        block[CapacityOffset + 1] = static_cast<uint8_t>(messageCapacity & 0xFF);
    }
    return block;
}

void RegisterStatusHandlers(Dispatcher& d) {
    d.On(CmdStatus, ArgBlockRead, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.payload.size() < 2 || r.payload[0] != StatusRequest0 || r.payload[1] != StatusRequest1) {
            return std::nullopt;  // another area's block read
        }
        return Reply::WithPayload(r, s.memory.status.Block());
    });
}

}  // namespace kalto::sim
