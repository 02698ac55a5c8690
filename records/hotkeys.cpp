/*
 * Sends hotkey pages as packed-decimal PLU numbers and reads them back into a map. ReadHotkeyMap
 * fetches page after page, and AddHotkeyPage turns positions into key numbers, appending in key
 * order. Lookup relies on that order to find the lowest key.
 */
#include "records/hotkeys.hpp"

#include <algorithm>

#include "codec/bcd.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "records/block_read.hpp"
#include "records/legacy_result.hpp"

namespace kalto {

using hotkeywire::KeyBytes;
using hotkeywire::KeyDigits;

// Key numbers start at 1, so 0 is free to mean not found.
int32_t HotkeyMap::Lookup(int32_t plu) const {
    const auto it = std::find_if(entries.begin(), entries.end(), [plu](const Entry& e) { return e.plu == plu; });
    return it == entries.end() ? 0 : it->key;
}

std::vector<std::string> HotkeyMap::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const Entry& e : entries) lines.push_back(std::to_string(e.plu) + "=" + std::to_string(e.key));
    return lines;
}

// The array must hold KeysPerPage numbers, since all of them are read.
int32_t TransferHotkey(TCorvoComm& link, const int32_t* plus, int32_t page) {
    if (plus == nullptr) return -1;
    link.ClearPayload();
    for (std::size_t k = 0; k < KeysPerPage; ++k) {
        IntToBcd(plus[k], KeyDigits, std::span(link.Payload).subspan(k * KeyBytes, KeyBytes));
    }
    const auto argument = static_cast<uint16_t>(static_cast<uint32_t>(page) + hotkeywire::FirstBlock);
    return LegacyResult(link.SendCommand(protocol::CmdHotkeyPage, argument));
}

void AddHotkeyPage(std::span<const uint8_t> image, int32_t page, HotkeyMap& map) {
    // A short image holds only the keys whose three bytes it holds whole.
    const std::size_t keys = std::min(KeysPerPage, image.size() / KeyBytes);
    for (std::size_t k = 0; k < keys; ++k) {
        const int32_t plu = Bcd3ToInt(image.subspan(k * KeyBytes, KeyBytes));
        // A zero PLU marks an unused key and gets no entry. Position 83 of page 2 becomes key 2 x
        // 84 + 83 + 1 = 252.
        if (plu > 0) map.Add(plu, page * static_cast<int32_t>(KeysPerPage) + static_cast<int32_t>(k) + 1);
    }
}

// Entries already in the map stay in front and win in Lookup, so call Clear first for a fresh
// reading.
bool ReadHotkeyMap(TCorvoComm& link, HotkeyMap& map) {
    for (int32_t page = 0; page < HotkeyPagesRead; ++page) {
        if (!RequestBlock(link, hotkeywire::FirstBlock + page, hotkeywire::Area)) return false;
        AddHotkeyPage(std::span(link.Payload).first(PayloadSize), page, map);
    }
    return true;
}

}  // namespace kalto
