/*
 * Decodes nutrition payloads into the simulated scale's memory. One command overwrites the whole
 * nutrient table, another adds or replaces data per PLU code, and a third empties the per-PLU
 * data. The payload size is checked before anything is decoded, so a short payload is refused with
 * the memory unchanged.
 */
#include "sim/nutrition_store.hpp"

#include "codec/bcd.hpp"
#include "codec/nutrition_wire_layout.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/text_fields.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {
namespace {
using namespace nutritionwire;

// Low byte first: the bytes 0x34, 0x12 give 0x1234. The caller must pass at least two bytes.
uint16_t Word(std::span<const uint8_t> bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

std::string FieldText(std::span<const uint8_t> field) { return std::string(ReadSpaceFilled(field)); }

}  // namespace

void RegisterNutritionHandlers(Dispatcher& d) {
    d.On(protocol::CmdNutritionTable, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        // subspan does not check its range, so this test has to come before the entries are cut
        // out.
        if (r.payload.size() < PayloadSize) return Reply::Refusal();
        NutritionStore& n = s.memory.nutrition;
        for (std::size_t k = 0; k < n.table.size(); ++k) {
            const auto entry = r.payload.subspan(EntrySize * k, EntrySize);
            n.table[k] = SimNutrient{FieldText(entry.subspan(EntryNameOffset, NameSize)), entry[EntryUnitOffset]};
        }
        ++n.tablesReceived;
        return Reply::Acknowledge();
    });
    d.On(protocol::CmdPluNutrition, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.payload.size() < PayloadSize) return Reply::Refusal();
        for (std::size_t i = 0; i < RecordsPerCluster; ++i) {
            const auto rec = r.payload.subspan(RecordSize * i, RecordSize);
            const int32_t code = Bcd3ToInt(rec.subspan(PluOffset, BcdSize(PluDigits)));
            // An empty slot does not end the cluster; the records after it are still read.
            if (code == 0) continue;
            SimPluNutrition p;
            p.title = FieldText(rec.subspan(TitleOffset, TitleSize));
            for (std::size_t k = 0; k < NutrientCount; ++k) {
                p.percentWords[k] = Word(rec.subspan(PercentOffset + WordSize * k, WordSize));
                p.valueWords[k] = Word(rec.subspan(ValueOffset + WordSize * k, WordSize));
            }
            // The whole entry is replaced, so nothing of an earlier record with this code remains.
            s.memory.nutrition.plus[code] = p;
        }
        return Reply::Acknowledge();
    });
    // Only the PLU data goes; the nutrient table and its counter stay. The clear is counted even
    // when there was nothing to remove.
    d.On(protocol::CmdPluNutritionClear, AnyArgument, [](ScaleSim& s, const Request&) -> std::optional<Reply> {
        s.memory.nutrition.plus.clear();
        ++s.memory.nutrition.clears;
        return Reply::Acknowledge();
    });
}

}  // namespace kalto::sim
