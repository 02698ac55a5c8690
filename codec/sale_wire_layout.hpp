#pragma once
// The 128-byte sale wire record: one sale as the scale keeps and sends it, two to a 256-byte
// payload of the sale block command (record k at offset 128 x k). The library's reading
// (records/sale_record.cpp), the simulated scale's sales (sim/) and the capture's summary all
// take these offsets from here.
//
//   offset size  content                         encoding
//   0      3     user                            packed decimal, 6 digits
//   3      3     PLU code                        packed decimal, 6 digits
//   6      4     unit price steps                packed decimal, 8 digits
//   10     5     total price steps               packed decimal, 10 digits
//   15     1     unit and clerk                  bits 3..0 weight unit, bits 7..4 clerk
//   16     2     weight steps                    binary, HIGH byte first
//   18     6     sale time                       month, day, hour, minute, second, year in the
//                                                century: one packed byte each
//   24     1     rebate                          byte
//   25     6     online time                     as the sale time
//   31     1     quantity                        byte
//   32     36    name                            text, space-filled
//   68     60    not read
//
// The sale count (CmdMemory, ArgSaleCount) answers the number of records held in payload
// bytes 4..7, high byte first.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kalto::salewire {

inline constexpr std::size_t RecordSize = 128;
inline constexpr int32_t RecordsPerBlock = 2;

inline constexpr std::size_t UserOffset = 0;
inline constexpr int UserDigits = 6;
inline constexpr std::size_t PluOffset = 3;
inline constexpr int PluDigits = 6;
inline constexpr std::size_t UnitPriceOffset = 6;
inline constexpr int UnitPriceDigits = 8;
inline constexpr std::size_t TotalPriceOffset = 10;
inline constexpr int TotalPriceDigits = 10;
inline constexpr std::size_t UnitClerkOffset = 15;
inline constexpr uint8_t UnitMask = 0x0F;
inline constexpr int ClerkShift = 4;
inline constexpr std::size_t WeightOffset = 16;
inline constexpr std::size_t SaleTimeOffset = 18;
inline constexpr std::size_t TimeFieldSize = 6;
inline constexpr std::size_t RebateOffset = 24;
inline constexpr std::size_t OnlineTimeOffset = 25;
inline constexpr std::size_t QuantityOffset = 31;
inline constexpr std::size_t NameOffset = 32;
inline constexpr std::size_t NameSize = 36;

inline constexpr std::size_t CountOffset = 4;
inline constexpr std::size_t CountSize = 4;

// The count a sale count reply's payload holds (at least 8 bytes), as a signed number.
inline int32_t ReadCount(std::span<const uint8_t> payload) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < CountSize; ++i) v = v << 8 | payload[CountOffset + i];
    return static_cast<int32_t>(v);
}
inline void PutCount(std::span<uint8_t> payload, uint32_t count) {
    for (std::size_t i = 0; i < CountSize; ++i) payload[CountOffset + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
}

// The weight steps of a record (at least RecordSize bytes).
inline int32_t ReadWeightSteps(std::span<const uint8_t> record) {
    return record[WeightOffset] * 256 + record[WeightOffset + 1];
}

}  // namespace kalto::salewire
