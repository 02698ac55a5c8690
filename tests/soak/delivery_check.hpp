#pragma once
// What an upload under faults delivered, against what the same upload delivers from a scale
// that never misbehaves: the same records, in the same order, each once, with the same bytes;
// or, when the upload fails (-1), a leading part of them and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/scale_sim.hpp"

namespace kalto::test {

struct Delivery {
    int32_t number = 0;
    std::string bytes;
    bool operator==(const Delivery&) const = default;
};

struct DeliveryCheck {
    std::size_t checked = 0;  // records compared with the reference
    std::size_t wrong = 0;    // another record's bytes, or one out of place
    bool complete = false;    // every record delivered
};

inline DeliveryCheck CompareDeliveries(const std::vector<Delivery>& reference, const std::vector<Delivery>& got,
                                       int32_t result) {
    DeliveryCheck c;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ++c.checked;
        if (i >= reference.size() || !(got[i] == reference[i])) {
            ++c.wrong;
            if (c.wrong <= 3)
                ADD_FAILURE() << "delivery " << i << " (record " << got[i].number << ") is not the reference's";
        }
    }
    c.complete = got.size() == reference.size() && c.wrong == 0;
    if (result == -1) {
        EXPECT_LE(got.size(), reference.size());
    } else {
        EXPECT_TRUE(c.complete) << "a result other than -1 must come with every record";
    }
    return c;
}

// The faults of an upload soak: a tenth of the frames dropped at random (seeded), every
// `delayEvery`th reply held `delayMs`, past the retry interval of the link under test.
inline void InjectDropsAndDelays(sim::ScaleSim& scale, uint32_t seed, int32_t delayMs, int32_t delayEvery) {
    auto hold = scale.Lock();
    scale.faults.dropRate = 0.10;
    scale.faults.seed = seed;
    scale.faults.delayMs = delayMs;
    scale.faults.delayEvery = delayEvery;
}

// Prints the figures of one soak and checks them: nothing wrong, the faults struck (drops on
// at least one exchange in twenty), and with six retries the whole upload got through.
// `retries`: frames sent beyond those of the fault-free run.
inline void CheckSoak(const char* what, int32_t result, int32_t expected, const DeliveryCheck& c,
                      const sim::ScaleSim::FaultCounts& injected, std::size_t exchanges, long long retries) {
    std::printf(
        "%s soak: result %d, %zu records checked of %d, %zu wrong; %d frames dropped, %d replies delayed, "
        "%lld retries\n",
        what, result, c.checked, expected, c.wrong, injected.dropped, injected.delayed, retries);
    EXPECT_EQ(c.wrong, 0u);
    EXPECT_GT(injected.dropped, static_cast<int32_t>(exchanges / 20));
    EXPECT_GT(injected.delayed, 0);
    EXPECT_TRUE(c.complete);
    EXPECT_EQ(result, expected);
}

}  // namespace kalto::test
