// The PLU download from a host's JSON text: every element read into a PLU cluster and packed on
// its own, and the whole text sent through a real link to the simulated scale, which keeps
// what it is sent. A downloaded text must come out as whole clusters, four PLUs each.
#include <array>
#include <string>

#include "codec/json_reader.hpp"
#include "records/plu_json.hpp"
#include "records/plu_record.hpp"
#include "support/fuzz_input.hpp"
#include "support/fuzz_settings.hpp"
#include "support/store_scale.hpp"

namespace {

constexpr std::size_t MaxElementsPacked = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    static fuzz::StoreScale scale;
    fuzz::FuzzInput input(data, size);
    const Settings settings = fuzz::SettingsFrom(input);
    // The host passes a zero-terminated text: it ends at the first zero byte.
    const std::string text(input.RestAsText());

    JsonObjectArray document;
    const bool accepted = document.Parse(text.c_str()) == JsonReadStatus::Ok;
    if (accepted) {
        std::array<uint8_t, PayloadSize> payload{};
        for (std::size_t i = 0; i < document.Size() && i < MaxElementsPacked; ++i) {
            JsonPluCluster cluster;
            ReadPluObject(document.Element(i), i % PluClusterSize, cluster);
            PackPluCluster(cluster.records, settings, payload);
        }
    }

    scale.Reset();
    const int32_t r = TransferPluByJson(scale.Link(), settings, text.c_str());
    const std::size_t frames = scale.Scale().ReceivedCount();
    // Refused input sends nothing; accepted input sends one cluster per four PLUs (one at least).
    if (r != 0 && r != -1) __builtin_trap();
    if (!accepted && (r != -1 || frames != 0)) __builtin_trap();
    if (r == 0) {
        const std::size_t clusters = document.Size() == 0 ? 1 : (document.Size() + 3) / 4;
        if (frames != clusters) __builtin_trap();
    }
    return 0;
}
