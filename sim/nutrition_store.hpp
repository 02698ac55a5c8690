#pragma once
// The simulated scale's nutrition memory: the table of twelve nutrients (CmdNutritionTable) and
// the nutrition data per PLU code (CmdPluNutrition, four records a frame; records with code 0
// are empty slots), cleared by CmdPluNutritionClear. Words are kept as they arrived. The wire
// layout is codec/nutrition_wire_layout.hpp.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "codec/nutrition_wire_layout.hpp"

namespace kalto::sim {

struct SimNutrient {
    std::string name;  // the field read back: up to its zero byte, trailing spaces removed
    uint8_t unit = 0;
};

struct SimPluNutrition {
    std::string title;
    std::array<uint16_t, nutritionwire::NutrientCount> percentWords{};
    std::array<uint16_t, nutritionwire::NutrientCount> valueWords{};
};

struct NutritionStore {
    std::array<SimNutrient, nutritionwire::NutrientCount> table{};
    int32_t tablesReceived = 0;
    std::map<int32_t, SimPluNutrition> plus;  // by LFCode
    int32_t clears = 0;
};

class Dispatcher;
void RegisterNutritionHandlers(Dispatcher& dispatcher);

}  // namespace kalto::sim
