#include "sim/nutrition_store.hpp"

#include "codec/bcd.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/text_fields.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {
namespace {

uint16_t Word(std::span<const uint8_t> bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

std::string FieldText(std::span<const uint8_t> field) { return std::string(ReadSpaceFilled(field)); }

}  // namespace

void RegisterNutritionHandlers(Dispatcher& d) {
    d.On(protocol::CmdNutritionTable, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.payload.size() < PayloadSize) return Reply::Refusal();
        NutritionStore& n = s.memory.nutrition;
        for (std::size_t k = 0; k < n.table.size(); ++k) {
            const auto entry = r.payload.subspan(16 * k, 16);
            n.table[k] = SimNutrient{FieldText(entry.subspan(1, 14)), entry[15]};
        }
        ++n.tablesReceived;
        return Reply::Acknowledge();
    });
    d.On(protocol::CmdPluNutrition, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        if (r.payload.size() < PayloadSize) return Reply::Refusal();
        for (std::size_t i = 0; i < 4; ++i) {
            const auto rec = r.payload.subspan(64 * i, 64);
            const int32_t code = Bcd3ToInt(rec.subspan(0, 3));
            if (code == 0) continue;
            SimPluNutrition p;
            p.title = FieldText(rec.subspan(4, 12));
            for (std::size_t k = 0; k < 12; ++k) {
                p.percentWords[k] = Word(rec.subspan(16 + 2 * k, 2));
                p.valueWords[k] = Word(rec.subspan(40 + 2 * k, 2));
            }
            s.memory.nutrition.plus[code] = p;
        }
        return Reply::Acknowledge();
    });
    d.On(protocol::CmdPluNutritionClear, AnyArgument, [](ScaleSim& s, const Request&) -> std::optional<Reply> {
        s.memory.nutrition.plus.clear();
        ++s.memory.nutrition.clears;
        return Reply::Acknowledge();
    });
}

}  // namespace kalto::sim
