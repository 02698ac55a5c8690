#pragma once
// The status block the scale answers to a block read (command 14, argument 3) whose payload
// starts 0xFF, 0x0F. Layout of the reply payload (other bytes 0):
//
//   offset  size  content
//   9       1     0xAB when bytes 10 and 11 hold the message capacity (else the host assumes 1792)
//   10      2     message capacity, high byte first
//   29      16    live weight text
#include <array>
#include <cstdint>

namespace kalto::sim {

struct StatusStore {
    int32_t messageCapacity = 1792;
    bool capacityMarked = false;  // whether the block carries 0xAB and the capacity

    std::array<uint8_t, 256> Block() const;
};

class Dispatcher;
void RegisterStatusHandlers(Dispatcher& dispatcher);

}  // namespace kalto::sim
