#pragma once
// The item shape of docs/FILES.md: a push's records checked and packed into 64-byte wire
// records, and a pulled item written as its JSON object.
#include <array>
#include <cstdint>
#include <vector>

#include "codec/plu_wire_layout.hpp"
#include "codec/scale_code_page.hpp"
#include "codec/settings.hpp"
#include "records/plu_unpack.hpp"
#include "session/json_fields.hpp"

namespace kalto {

using ItemWire = std::array<uint8_t, pluwire::RecordSize>;

// Every item of the JSON array, checked against the settings' layout; throws ShapeError naming
// the item and the field for the first one that does not fit.
std::vector<ItemWire> ReadItems(const char* json, const Settings& settings, ScaleCodePage page);

// The wire record the scale takes as "no item": a blank record of PLU 0, which fills a cluster.
ItemWire BlankItem(const Settings& settings);

void WriteItem(const UploadedPlu& plu, const Settings& settings, ScaleCodePage page, RecordWriter& out);

}  // namespace kalto
