#pragma once
// The simulated scale's nutrition memory: the table of twelve nutrients (command 89) and the
// nutrition data per PLU code (command 129, four records a frame; records with code 0 are empty
// slots), cleared by command 128. Words are kept as they arrived.
#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace kalto::sim {

struct SimNutrient {
    std::string name;  // the field read back: up to its zero byte, trailing spaces removed
    uint8_t unit = 0;
};

struct SimPluNutrition {
    std::string title;
    std::array<uint16_t, 12> percentWords{};
    std::array<uint16_t, 12> valueWords{};
};

struct NutritionStore {
    std::array<SimNutrient, 12> table{};
    int32_t tablesReceived = 0;
    std::map<int32_t, SimPluNutrition> plus;  // by LFCode
    int32_t clears = 0;
};

class Dispatcher;
void RegisterNutritionHandlers(Dispatcher& dispatcher);

}  // namespace kalto::sim
