#pragma once
// Helpers of the handle API suites: a simulated scale and a handle open on it, and a pull that
// collects its records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kaltodrv.h"
#include "support/sim_fixture.hpp"

namespace kalto::test {

inline std::string UdpTarget(const SimScale& sim) { return "udp:" + sim.Address() + ":" + std::to_string(sim.Port()); }

// The handle's last message.
inline std::string LastMessage(KaltoScale* h) {
    char text[512] = {};
    kaltoScaleLastError(h, text, sizeof text);
    return text;
}

// Records a pull hands over, in order, with their indexes and totals.
struct Collected {
    std::vector<std::string> json;
    std::vector<int32_t> indexes;
    std::vector<int32_t> totals;
    int32_t stopAfter = -1;  // answer non-zero after this many records
    static int32_t KALTO_CALL Take(void* user, const char* json, int32_t index, int32_t total) {
        auto* self = static_cast<Collected*>(user);
        self->json.emplace_back(json);
        self->indexes.push_back(index);
        self->totals.push_back(total);
        return self->stopAfter >= 0 && static_cast<int32_t>(self->json.size()) >= self->stopAfter ? 1 : 0;
    }
};

// A scale of its own and a handle on it, opened with the given options.
struct OpenScale : testing::Test {
    SimScale sim;
    KaltoScale* scale = nullptr;
    // Waits wide enough for a sanitizer's slowdown on a loaded machine; only a silent scale pays them.
    void Open(const char* options = "interval=1000;retries=2") {
        ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options, &scale), KALTO_OK) << LastMessage(nullptr);
        sim.scale.ClearReceived();
    }
    void SetUp() override { Open(); }
    void TearDown() override { kaltoScaleClose(scale); }
};

}  // namespace kalto::test
