#pragma once
// One sale as the scale sends it (128 bytes, two to a block; the layout is
// codec/sale_wire_layout.hpp) and as the host gets it.
//
//   bytes   wire record field                 SaleRecord
//   0..2    user, 6 packed digits             UserID
//   3..5    PLU code, 6 packed digits         LFCode
//   6..9    unit price steps, 8 digits        UnitPrice = steps / 10^Position
//   10..14  total price steps, 10 digits      TotalPrice = steps / 10^Position
//   15      bits 3..0 unit, bits 7..4 clerk   WeightUnit (13..15 read as 4), Clerk (15 read as 0)
//   16..17  weight steps, HIGH byte first     Weight, by unit (SaleWeight)
//   18..23  sale time field                   SaleTime, a day count (0 when no real date-time)
//   24      rebate                            Rebate
//   25..30  online time field                 OnlineTime
//   31      quantity                          Quantity
//   32..67  name, 36 bytes space-filled       Name, trailing spaces removed
//   68..127 not read
//
// Time field: month, day, hour, minute, (not read), year within 2000..2099, one packed byte each.
#include <cstdint>
#include <span>
#include <string_view>

#include "codec/json_writer.hpp"
#include "codec/sale_wire_layout.hpp"
#include "codec/settings.hpp"
#include "kaltodrv.h"

namespace kalto {

inline constexpr std::size_t SaleWireSize = salewire::RecordSize;
inline constexpr int32_t SalesPerBlock = salewire::RecordsPerBlock;
static_assert(sizeof(SaleRecord) == 101, "SaleRecord is 101 bytes on every platform");

// The day count of a 6-byte time field; 0 when its date or time is not a real one.
double SaleTimeToDayCount(std::span<const uint8_t> field);

// A weight in the host's unit from the stored steps, by the (already corrected) unit index.
double SaleWeight(int32_t raw, int32_t unit);

// The first n (1 or 2) records of a 256-byte block into out; out is all zero first, so the
// second record of a one-record block stays zero.
void UnpackSaleBlock(std::span<const uint8_t> payload, int32_t n, const Settings& settings, SaleRecord (&out)[2]);

// The JSON text of one record, written by `writer` (made with ZeroChar::Escaped); valid until
// the writer's next object.
std::string_view SaleToJson(const SaleRecord& record, JsonWriter& writer);

}  // namespace kalto
