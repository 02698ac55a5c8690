#pragma once
// A host's PluRecord packed into the 64-byte wire record (layout in codec/plu_wire_layout.hpp).
//
// Our rules where a host value does not fit its field:
// - Negative numbers go into packed-decimal fields as 0; digits above the field's width are
//   dropped (LFCode 1234567 goes out as 234567).
// - A shelf time beyond +-32767 is clamped to it.
// - A WeightUnit outside 0..12 has no divisor: tare and package weight then go out as the
//   rounded host value itself (divisor 1), the unit byte as the value's low byte. The upload
//   reads such a unit back with the same divisor 1, so the step count survives a round trip.
#include <cstdint>
#include <span>

#include "codec/settings.hpp"
#include "kaltodrv.h"

namespace kalto {

inline constexpr std::size_t PluClusterSize = 4;

// The name field: 36 spaces for a null or empty name; otherwise the first 36 bytes of the
// buffer (which must hold 36 bytes), every byte from the text's end to position 35 a space.
// When byte 34 of the buffer is 0xFF the spaces stop at position 33 and bytes 34 and 35 go out
// as they stand (the scale keeps the recommended days there).
void PackPluName(const char* name, std::span<uint8_t> field);

// One record into 64 bytes.
void PackPluRecord(const PluRecord& record, const Settings& settings, std::span<uint8_t> wire);

// Four records into the first 256 bytes of `payload`.
void PackPluCluster(const PluRecord* cluster, const Settings& settings, std::span<uint8_t> payload);

}  // namespace kalto
