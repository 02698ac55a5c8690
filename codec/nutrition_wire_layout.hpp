#pragma once
// Nutrition on the wire.
//
// The nutrition table (CmdNutritionTable): twelve entries of 16 bytes, entry k at 16 k:
//   0   1   the nutrient's number, k + 1
//   1   14  name, zero-terminated, space-filled
//   15  1   unit code
//
// PLU nutrition (CmdPluNutrition): four records of 64 bytes, record r at 64 r:
//   0   3   PLU number, packed decimal, 6 digits
//   4   12  group title, zero-terminated, space-filled
//   16  24  twelve percentage words, low byte first (32768 added when the nutrient is printed)
//   40  24  twelve value words, low byte first
#include <cstddef>
#include <cstdint>

namespace kalto::nutritionwire {

inline constexpr std::size_t NutrientCount = 12;

inline constexpr std::size_t EntrySize = 16;
inline constexpr std::size_t EntryNumberOffset = 0;
inline constexpr std::size_t EntryNameOffset = 1;
inline constexpr std::size_t NameSize = 14;
inline constexpr std::size_t EntryUnitOffset = 15;

inline constexpr std::size_t RecordSize = 64;
inline constexpr std::size_t RecordsPerCluster = 4;
inline constexpr std::size_t PluOffset = 0;
inline constexpr int PluDigits = 6;
inline constexpr std::size_t TitleOffset = 4;
inline constexpr std::size_t TitleSize = 12;
inline constexpr std::size_t PercentOffset = 16;
inline constexpr std::size_t ValueOffset = 40;
inline constexpr std::size_t WordSize = 2;
inline constexpr int32_t PrintFlag = 32768;  // added to the percentage word, not ORed

}  // namespace kalto::nutritionwire
