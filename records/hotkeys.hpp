#pragma once
// Hotkey pages (their layout: codec/hotkey_layout.hpp). Key position k of page p is key number
// 84 x p + k + 1. Page p goes out with argument 1016 + p taken modulo 65536, so any page number
// goes out; only pages 0 to 2 (keys 1 to 252) are read back.
//
// PLU numbers outside 0..999999 follow the packed-decimal rules: a negative one is sent as 0
// (no PLU), extra digits are dropped.
#include <cstdint>
#include <string>
#include <vector>

#include "codec/hotkey_layout.hpp"
#include "link/corvo_comm.hpp"

namespace kalto {

inline constexpr std::size_t KeysPerPage = hotkeywire::KeysPerPage;
inline constexpr int32_t HotkeyPagesRead = hotkeywire::PagesKept;

// Which key each PLU sits on, in key order (page 0 first). A PLU on several keys is found on
// its lowest key.
class HotkeyMap {
public:
    struct Entry {
        int32_t plu;
        int32_t key;
    };
    void Add(int32_t plu, int32_t key) { entries.push_back(Entry{plu, key}); }
    void Clear() { entries.clear(); }
    // The key of the first entry for `plu`; 0 when it sits on no key.
    int32_t Lookup(int32_t plu) const;
    const std::vector<Entry>& Entries() const { return entries; }
    // The entries as "PLU=KEY" lines, in order.
    std::vector<std::string> Lines() const;

private:
    std::vector<Entry> entries;
};

// Writes one page from 84 PLU numbers; 0 when acknowledged, -1 otherwise.
int32_t TransferHotkey(TCorvoComm& link, const int32_t* plus, int32_t page);

// Adds the keys of one page image (256 bytes) of page `page` to the map; a shorter image gives
// only the keys it holds whole.
void AddHotkeyPage(std::span<const uint8_t> image, int32_t page, HotkeyMap& map);

// Reads pages 0 to 2 into `map`; false at the first page that cannot be read (the map then
// holds the pages read before it).
bool ReadHotkeyMap(TCorvoComm& link, HotkeyMap& map);

}  // namespace kalto
