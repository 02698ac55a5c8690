#pragma once
// The 64-byte PLU wire record: the form in which one PLU travels to and from the scale, four to
// a 256-byte payload (record i at offset 64 x i). The library's packing (records/) and the
// simulated scale's PLU memory (sim/) both read these offsets from here.
//
//   offset size  content                         encoding
//   0      36    name                            text, space-filled, no terminator
//   36     3     PLU number                      packed decimal, 6 digits
//   39     1     multi-label                     byte
//   40     1     rebate                          signed byte
//   41     1     department                      packed decimal, 2 digits
//   42     1     bar code                        bits 6..0 bar code, bit 7 lock flag
//   43     4     unit price                      packed decimal, 8 digits
//   47     1     weight unit                     bits 3..0 unit index, bits 7..4 quantity unit
//   48     2     shelf time                      sign and magnitude, low byte first
//   50     1     message, low byte
//   51     1     message, high byte (or the second message with "Use Message2")
//   52     3     package weight                  packed decimal, 6 digits, in unit steps
//   55     1     package type and tolerance      bits 7..6 type 0..3, bit 5 type 4, bits 3..0 tolerance
//   56     3     tare                            packed decimal, 6 digits, in unit steps
//                                                (with "isShowIce": 24 bits low byte first,
//                                                 bits 13..0 tare steps, bits 23..14 ice in tenths)
//   59     5     item code                       packed decimal, 10 digits
//
// A slot whose byte 0 is 0xFF is empty; a block whose byte 0 is 0xFF ends the PLU memory.
#include <cstddef>
#include <cstdint>

namespace kalto::pluwire {

inline constexpr std::size_t RecordSize = 64;
inline constexpr std::size_t RecordsPerBlock = 4;

inline constexpr std::size_t NameOffset = 0;
inline constexpr std::size_t NameSize = 36;
inline constexpr std::size_t NumberOffset = 36;
inline constexpr int NumberDigits = 6;
inline constexpr std::size_t MultiLabelOffset = 39;
inline constexpr std::size_t RebateOffset = 40;
inline constexpr std::size_t DepartmentOffset = 41;
inline constexpr int DepartmentDigits = 2;
inline constexpr std::size_t BarCodeOffset = 42;
inline constexpr std::size_t PriceOffset = 43;
inline constexpr int PriceDigits = 8;
inline constexpr std::size_t UnitOffset = 47;
inline constexpr std::size_t ShelfTimeOffset = 48;
inline constexpr std::size_t MessageLowOffset = 50;
inline constexpr std::size_t MessageHighOffset = 51;
inline constexpr std::size_t PackageWeightOffset = 52;
inline constexpr std::size_t PackageOffset = 55;
inline constexpr std::size_t TareOffset = 56;
inline constexpr int WeightDigits = 6;
inline constexpr std::size_t CodeOffset = 59;
inline constexpr int CodeDigits = 10;

inline constexpr uint8_t BarCodeMask = 0x7F;
inline constexpr uint8_t LockBit = 0x80;
inline constexpr uint8_t UnitMask = 0x0F;
inline constexpr uint8_t PackageType4Bit = 0x20;
inline constexpr uint8_t ToleranceMask = 0x0F;

// Bytes 0 and 1 of a block read name the block (low byte first), byte 2 the memory area.
inline constexpr uint8_t PluArea = 0x80;
inline constexpr int32_t MaxBlocks = 5120;

}  // namespace kalto::pluwire
