#pragma once
// The status block the scale answers to a block read of block 0x0FFF, area 0: the default block
// with, on top of it, the message capacity when marked and the live weight text (WeightStore).
// Its layout is codec/status_block_layout.hpp. One handler serves the block for every reader.
#include <cstdint>
#include <span>

#include "codec/status_block_layout.hpp"

namespace kalto::sim {

struct StatusStore {
    int32_t messageCapacity = statusblock::DefaultMessageCapacity;
    bool capacityMarked = false;  // whether the block carries 0xAB and the capacity

    // With capacityMarked, the marker and the capacity; otherwise the block is left alone.
    void WriteCapacity(std::span<uint8_t> block) const;
};

class Dispatcher;
void RegisterStatusHandlers(Dispatcher& dispatcher);

}  // namespace kalto::sim
