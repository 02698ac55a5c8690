#pragma once
// An items job on one scale: the job's records are the scale's whole list. When the agent holds
// the list it last verified on that scale, it reads a sample of the scale's memory back
// (items_delta.hpp) and, when the sample agrees, writes only the items that changed or are new;
// otherwise (asked for, nothing verified, items removed from the list, or any difference in the
// sample) it clears the memory and writes the whole list, and says why. The verified list is
// forgotten before the first write and saved once the scale acknowledged the last.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "tools/chain/job.hpp"
#include "tools/chain/scale_port.hpp"
#include "tools/chain/verified_items.hpp"

namespace kalto::chain {

struct ItemsPushOutcome {
    std::optional<ScaleFailure> failure;  // why the push did not complete
    std::string mode;                     // "delta" or "full"
    std::string fallback;                 // why a full push, when it is one
    int64_t written = 0;                  // items written
    int64_t sampled = 0;                  // blocks read back first
    std::size_t changed = 0, added = 0;
};

ItemsPushOutcome PushItemsList(ScalePort& scale, VerifiedItems& state, const std::string& scaleName, const Job& job,
                               std::size_t sampleBlocks, std::mt19937& random);

// After an items pull the scale confirmed: the items read become the scale's verified list.
void SavePulledItems(VerifiedItems& state, const std::string& scaleName, const std::string& jobId,
                     const nlohmann::json& items);

}  // namespace kalto::chain
