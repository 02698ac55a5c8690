#pragma once
// Reading the scale's PLU memory back: the hotkey pages first (for each PLU's key), then PLU
// blocks 0, 1, ... (four wire records each, area 0x80) until a block whose byte 0 is 0xFF or
// 5120 blocks. Each PLU goes to `sink` as its JSON text with its record number 4b + s + 1.
// A block is taken only as a whole frame that echoes its request and holds no PLU number this
// upload has delivered already (a replayed block is no answer: no PLU is handed over twice).
//
// Result: -1 when a hotkey page or a block cannot be read (PLUs already delivered stay
// delivered); otherwise 4 x the number of blocks unpacked, 0 when block 0 is the end mark.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "codec/settings.hpp"
#include "records/plu_unpack.hpp"
#include "link/corvo_comm.hpp"

namespace kalto {

// The text's data() is zero-terminated and valid only during the call.
using PluJsonSink = std::function<void(std::string_view json, int32_t recordNumber)>;

int32_t UploadPluData(TCorvoComm& link, const Settings& settings, const PluJsonSink& sink);

// The same upload with each PLU's values (its HotKey looked up) instead of its JSON text.
using PluSink = std::function<void(const UploadedPlu& plu, int32_t recordNumber)>;
int32_t UploadPlus(TCorvoComm& link, const Settings& settings, const PluSink& sink);

// Only the PLU blocks listed, in that order, without the hotkey pages (HotKey stays 0). A block
// past the end of the memory (its slots empty) delivers nothing. Result: -1 when a block cannot
// be read, else the PLUs delivered.
int32_t UploadPluBlocks(TCorvoComm& link, const Settings& settings, std::span<const int32_t> blocks, const PluSink& sink);

}  // namespace kalto
