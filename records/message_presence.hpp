#pragma once
// Which message indexes the scale holds: one bit per index, most significant bit first, read
// from the scale in blocks of 256 bytes (2048 indexes each). The exported API keeps one table for
// the whole process (a block is overwritten when read and otherwise kept, also across
// connections); the C++ API lets each caller keep its own.
#include <array>
#include <cstdint>
#include <span>

#include "codec/message_wire_layout.hpp"

namespace kalto {

struct MessagePresenceTable {
    static constexpr std::size_t BlockSize = messagewire::PresenceBlockSize;
    static constexpr std::size_t BlockCount = messagewire::PresenceBlockCount;
    static constexpr int32_t IndexesPerBlock = messagewire::IndexesPerPresenceBlock;
    static constexpr int32_t IndexCount = messagewire::IndexCount;  // 20480

    std::array<uint8_t, BlockSize * BlockCount> bits{};

    bool IsPresent(int32_t index) const {
        if (index < 0 || index >= IndexCount) return false;
        return (bits[static_cast<std::size_t>(index) / 8] & (0x80u >> (index % 8))) != 0;
    }
    std::span<uint8_t, BlockSize> Block(std::size_t b) {
        return std::span<uint8_t, BlockSize>(bits.data() + b * BlockSize, BlockSize);
    }
};

}  // namespace kalto
