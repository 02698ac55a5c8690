#pragma once
// Nutrition tables (names and units of twelve nutrients) and the nutrition values of PLUs.
//
// NutritionWireEntry, 16 bytes, twelve in Payload bytes 0..191 (192..255 zero), command 89:
//   0      nutrient index 1..12
//   1..14  name: its bytes, a zero byte when shorter than 14, then spaces
//   15     unit code
//
// PluNutritionWireRecord, 64 bytes, four fill Payload, command 129:
//   0..2   LFCode, 6 packed digits
//   3      0
//   4..15  title: its bytes, a zero byte when shorter than 12, then spaces
//   16..39 12 percentage words, low byte first: TruncSigned(percent x 100), plus 32768 when printed
//   40..63 12 value words, low byte first: TruncSigned(value x unit factor)
//
// The unit factor of a nutrient comes from the units of the last table sent (10 for codes 2 and
// 3, 100 for 4, else 1); the caller keeps those units and hands them in.
#include <array>
#include <cstdint>
#include <span>

#include "codec/nutrition_wire_layout.hpp"
#include "kaltodrv.h"
#include "link/corvo_comm.hpp"

namespace kalto {

inline constexpr std::size_t NutrientCount = nutritionwire::NutrientCount;
inline constexpr std::size_t PluNutritionPerCluster = nutritionwire::RecordsPerCluster;
inline constexpr std::size_t NutrientNameSize = nutritionwire::NameSize;
inline constexpr std::size_t NutritionTitleSize = nutritionwire::TitleSize;
// The clear waits long for its one attempt: the scale wipes memory before it answers.
inline constexpr int32_t PluNutritionClearInterval = 8000;

using NutritionUnits = std::array<uint8_t, NutrientCount>;

int32_t NutritionUnitFactor(uint8_t unitCode);

void PackNutritionTable(const NutritionTableCluster& table, std::span<uint8_t> payload);
void PackPluNutrition(const PluNutritionCluster& cluster, const NutritionUnits& units, std::span<uint8_t> payload);

// Replaces lastUnits with the table's units before anything is sent (they stand whatever the
// scale answers), then sends the table. 0 acknowledged, -1 otherwise.
int32_t TransferNutritionTable(TCorvoComm& link, const NutritionTableCluster& table, NutritionUnits& lastUnits);
// Sends four PLU nutrition records, values scaled by `units`. 0 acknowledged, -1 otherwise.
int32_t TransferPluNutrition(TCorvoComm& link, const PluNutritionCluster& cluster, const NutritionUnits& units);
// Clears the scale's PLU nutrition memory: one attempt with a long wait, the link's retry
// settings put back afterwards. 0 acknowledged, -1 otherwise.
int32_t ClearPluNutrition(TCorvoComm& link);

}  // namespace kalto
