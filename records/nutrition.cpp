/*
 * Packs nutrient names, units and values into fixed-size wire entries and sends them, or clears
 * the scale's PLU nutrition. The Pack functions zero the payload and fill it; the Transfer
 * functions pack straight into the link's payload and send it. TransferNutritionTable also stores
 * the units by which PackPluNutrition later scales values, so the table goes first and the caller
 * carries the units between the two calls.
 */
#include "records/nutrition.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "codec/bcd.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/rounding.hpp"
#include "codec/text_fields.hpp"
#include "records/retry_guard.hpp"
#include "records/legacy_result.hpp"

namespace kalto {
namespace {

using nutritionwire::EntryNameOffset;
using nutritionwire::EntryNumberOffset;
using nutritionwire::EntrySize;
using nutritionwire::EntryUnitOffset;
using nutritionwire::PercentOffset;
using nutritionwire::PluDigits;
using nutritionwire::PluOffset;
using nutritionwire::PrintFlag;
using nutritionwire::RecordSize;
using nutritionwire::TitleOffset;
using nutritionwire::ValueOffset;
using nutritionwire::WordSize;

// A string_view must not be built from a null pointer, so a null text becomes an empty one.
std::string_view HostText(const char* text) { return text == nullptr ? std::string_view{} : std::string_view(text); }

// Keeps the low 16 bits and writes the low byte first: 300 (0x012C) goes out as 2C 01, and -1 as
// FF FF.
void PutWord(std::span<uint8_t> out, int32_t value) {
    const auto word = static_cast<uint16_t>(static_cast<uint32_t>(value));
    out[0] = static_cast<uint8_t>(word & 0xFF);
    out[1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace

int32_t NutritionUnitFactor(uint8_t unitCode) {
    switch (unitCode) {
        case 2:
        case 3: return 10;
        case 4: return 100;
        default: return 1;
    }
}

void PackNutritionTable(const NutritionTableCluster& table, std::span<uint8_t> payload) {
    // The payload must hold at least PayloadSize bytes. Zeroing it removes what an earlier
    // exchange left, including in the bytes no entry covers.
    std::fill(payload.begin(), payload.begin() + PayloadSize, uint8_t{0});
    for (std::size_t k = 0; k < NutrientCount; ++k) {
        const NutritionTableEntry& e = table.Entries[k];
        auto entry = payload.subspan(EntrySize * k, EntrySize);
        entry[EntryNumberOffset] = static_cast<uint8_t>(k + 1);
        WriteTerminatedSpaceFilled(entry.subspan(EntryNameOffset, NutrientNameSize), HostText(e.Name));
        entry[EntryUnitOffset] = e.iUnit;
    }
}

void PackPluNutrition(const PluNutritionCluster& cluster, const NutritionUnits& units, std::span<uint8_t> payload) {
    std::fill(payload.begin(), payload.begin() + PayloadSize, uint8_t{0});
    for (std::size_t r = 0; r < PluNutritionPerCluster; ++r) {
        const PluNutritionRecord& p = cluster.Records[r];
        auto record = payload.subspan(RecordSize * r, RecordSize);
        IntToBcd(p.LFCode, PluDigits, record.subspan(PluOffset, BcdSize(PluDigits)));
        WriteTerminatedSpaceFilled(record.subspan(TitleOffset, NutritionTitleSize), HostText(p.GroupTitle));
        for (std::size_t k = 0; k < NutrientCount; ++k) {
            // The products are formed in double precision before the lift and truncation.
            const double percent = p.percent[k] * 100.0;
            // The factor keeps decimals in a whole number: 12.5 with unit code 2 travels as 125,
            // with code 4 as 1250.
            const double value = p.value[k] * NutritionUnitFactor(units[k]);
            // Wrapping in unsigned arithmetic: only the low 16 bits travel.
            const auto word = static_cast<uint32_t>(TruncSigned(percent)) + (p.isPrint[k] != 0 ? PrintFlag : 0);
            // Percentages and values lie in two separate runs of words: for record 1 and nutrient
            // index 2, the percentage is at byte 64 + 16 + 4 = 84 and the value at 64 + 40 + 4 =
            // 108.
            PutWord(record.subspan(PercentOffset + WordSize * k, WordSize), static_cast<int32_t>(word));
            PutWord(record.subspan(ValueOffset + WordSize * k, WordSize), TruncSigned(value));
        }
    }
}

int32_t TransferNutritionTable(TCorvoComm& link, const NutritionTableCluster& table, NutritionUnits& lastUnits) {
    for (std::size_t k = 0; k < NutrientCount; ++k) lastUnits[k] = table.Entries[k].iUnit;
    PackNutritionTable(table, link.Payload);
    return LegacyResult(link.SendCommand(protocol::CmdNutritionTable, 0));
}

int32_t TransferPluNutrition(TCorvoComm& link, const PluNutritionCluster& cluster, const NutritionUnits& units) {
    PackPluNutrition(cluster, units, link.Payload);
    return LegacyResult(link.SendCommand(protocol::CmdPluNutrition, 0));
}

int32_t ClearPluNutrition(TCorvoComm& link) {
    // Must come before the two changes below, as it restores the settings it finds here, whether
    // or not the scale acknowledges.
    const RetrySettingsGuard keep(link);
    link.RetryInterval = PluNutritionClearInterval;
    link.SetRetryCount(0);
    link.ClearPayload();
    return LegacyResult(link.SendCommand(protocol::CmdPluNutritionClear, 0));
}

}  // namespace kalto
