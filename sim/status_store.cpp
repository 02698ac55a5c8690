#include "sim/status_store.hpp"

#include "codec/block_read_layout.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/status_block_layout.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {

namespace {
using statusblock::CapacityMarker;
using statusblock::CapacityMarkerOffset;
using statusblock::CapacityOffset;

// The status block's number of its area: block 4095 of another area, such as the PLU memory's,
// is no status request.
bool IsStatusRequest(const Request& r) {
    return r.payload.size() >= blockread::RequestSize && blockread::BlockOf(r.payload) == statusblock::Block &&
           blockread::AreaOf(r.payload) == statusblock::Area;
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
