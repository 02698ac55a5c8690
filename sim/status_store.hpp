#pragma once
// The status block the scale answers to a block read (command 14, argument 3) whose payload
// starts 0xFF, 0x0F: the default block with, on top of it,
//
//   offset  size  content
//   9       1     0xAB when bytes 10 and 11 hold the message capacity (else the host assumes 1792)
//   10      2     message capacity, high byte first
//   29      16    live weight text (WeightStore)
//
// One handler serves the block for every reader of it.
#include <cstdint>
#include <span>

namespace kalto::sim {

struct StatusStore {
    int32_t messageCapacity = 1792;
    bool capacityMarked = false;  // whether the block carries 0xAB and the capacity

    // With capacityMarked, the marker and the capacity; otherwise the block is left alone.
    void WriteCapacity(std::span<uint8_t> block) const;
};

class Dispatcher;
void RegisterStatusHandlers(Dispatcher& dispatcher);

}  // namespace kalto::sim
