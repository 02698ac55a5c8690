#pragma once
// The simulated scale's PLU memory and hotkey pages.
//
// Our model of what a scale does with the PLUs it is sent (command 11, four wire records):
// - Records are kept in arrival order, 20480 at most (5120 blocks of four). A record whose PLU
//   number is already held replaces that one in place; a record with PLU number 0 (the zero
//   records a host sends to fill a cluster) is not kept.
// - A cluster that would need more room than is left is refused as a whole (nothing kept).
// - Block b of the PLU area (block read, area 0x80) holds records 4b..4b+3; slots past the last
//   record are 0xFF bytes, so the first block past the records starts with the end mark.
// - The PLU clear (command 14, argument 4, payload 04 04 04 04 04) empties the PLU memory and
//   leaves the hotkey pages.
// - Hotkey pages 0 to 2 are blocks 1016 to 1018, written with command 2 and read with the block
//   read of area 0; a page never written reads as zeros. Command 2 for another block is
//   acknowledged and not kept.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "codec/hotkey_layout.hpp"
#include "codec/plu_wire_layout.hpp"

namespace kalto::sim {

class Dispatcher;

class PluStore {
public:
    using WireRecord = std::array<uint8_t, pluwire::RecordSize>;
    using Block = std::array<uint8_t, pluwire::RecordSize * pluwire::RecordsPerBlock>;
    static constexpr std::size_t Capacity = static_cast<std::size_t>(pluwire::MaxBlocks) * pluwire::RecordsPerBlock;
    static constexpr int32_t FirstHotkeyBlock = hotkeywire::FirstBlock;
    static constexpr std::size_t HotkeyPages = hotkeywire::PagesKept;

    // Keeps the records of one command 11 payload; false (nothing kept) when memory is full.
    bool Write(std::span<const uint8_t> payload);
    void Clear() {
        records.clear();
        places.clear();
    }
    Block ReadBlock(int32_t block) const;

    // Tests and demos put records in directly, as they stand (no PLU 0 or replace rule).
    void Append(const WireRecord& record);
    const std::vector<WireRecord>& Records() const { return records; }

    // Hotkey page `page` (0..2) as last written.
    Block& HotkeyPage(std::size_t page) { return hotkeyPages.at(page); }
    const Block& HotkeyPage(std::size_t page) const { return hotkeyPages.at(page); }

    // Demo memory from a JSON array of objects: "LFCode", "Name", "Code" (digits), "UnitPrice"
    // (price steps), "WeightUnit", "Deptment", "Tare" (unit steps) and "HotKey" (1..252, the key
    // the PLU sits on). Missing members are 0 or empty. An error text, or nothing on success.
    std::optional<std::string> LoadJson(const std::string& path);

private:
    std::vector<WireRecord> records;
    std::unordered_map<int32_t, std::size_t> places;  // PLU number to its first record
    std::array<Block, HotkeyPages> hotkeyPages{};
};

void RegisterPluHandlers(Dispatcher& dispatcher);

}  // namespace kalto::sim
