// The nutrition downloads from a host's JSON text, the table and the PLU nutrition values, sent
// through a real link to the simulated scale, which keeps what it is sent. A text the JSON
// reader refuses must send nothing; each accepted text sends one frame.
#include <string>

#include "codec/json_reader.hpp"
#include "records/nutrition_json.hpp"
#include "support/fuzz_input.hpp"
#include "support/store_scale.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    static fuzz::StoreScale scale;
    fuzz::FuzzInput input(data, size);
    const bool table = (input.Byte() & 1) != 0;
    NutritionUnits units{};
    for (uint8_t& u : units) u = input.Byte();
    const std::string text(input.RestAsText());

    JsonObjectArray document;
    const bool accepted = document.Parse(text.c_str()) == JsonReadStatus::Ok;
    scale.Reset();
    const int32_t r = table ? TransferNutritionTableJson(scale.Link(), text.c_str(), units)
                            : TransferPluNutritionJson(scale.Link(), text.c_str(), units);
    const std::size_t frames = scale.Scale().ReceivedCount();
    if (r != 0 && r != -1) __builtin_trap();
    if (!accepted && (r != -1 || frames != 0)) __builtin_trap();
    if (r == 0 && frames != 1) __builtin_trap();
    return 0;
}
