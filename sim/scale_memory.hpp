#pragma once
// The scale's memory, one store per kind of data; each store lives in its own file with the
// handlers that read and write it.
#include <array>
#include <cstdint>
#include <vector>

#include "codec/frame_layout.hpp"
#include "sim/message_store.hpp"
#include "sim/nutrition_store.hpp"
#include "sim/plu_store.hpp"
#include "sim/sales_store.hpp"
#include "sim/status_store.hpp"
#include "sim/weight_store.hpp"

namespace kalto::sim {

struct ScaleMemory {
    // Block reads (command 14, argument 3) of areas no store claims answer with this payload.
    std::array<uint8_t, PayloadSize> defaultBlock{};
    PluStore plus;
    WeightStore weight;  // the weight text of the status block
    MessageStore messages;
    StatusStore status;  // the message capacity of the status block
    SalesStore sales;
    NutritionStore nutrition;
};

class Dispatcher;
// Each store registers the handlers of its commands.
void RegisterSessionHandlers(Dispatcher& dispatcher);

}  // namespace kalto::sim
