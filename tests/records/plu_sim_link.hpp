#pragma once
// A link to a simulated scale on loopback, for the PLU family's record tests.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/settings.hpp"
#include "link/corvo_comm.hpp"
#include "support/intervals.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {

struct PluSimLink : testing::Test {
    SimScale sim;
    TCorvoComm link;
    Settings settings;

    void SetUp() override {
        link.Mode = tmTCPIP;
        link.Host = sim.Address();
        link.Port = sim.Port();
        link.RetryInterval = DueReplyIntervalMs;
        link.SetRetryCount(1);
    }

    // The 256 payload bytes of frame `index` the scale received (the last one by default).
    std::vector<uint8_t> PayloadOf(std::size_t index = SIZE_MAX) {
        const auto frames = sim.Received();
        EXPECT_FALSE(frames.empty());
        if (frames.empty()) return std::vector<uint8_t>(256, 0);
        const auto& f = frames[index == SIZE_MAX ? frames.size() - 1 : index].bytes;
        EXPECT_EQ(f.size(), FrameSize);
        if (f.size() < FrameSize) return std::vector<uint8_t>(256, 0);
        return std::vector<uint8_t>(f.begin() + 3, f.begin() + 3 + 256);
    }
};

// A name buffer of the 36 bytes a host hands over.
inline std::array<char, 36> NameBuffer(const std::string& text) {
    std::array<char, 36> b{};
    for (std::size_t i = 0; i < text.size() && i < b.size(); ++i) b[i] = text[i];
    return b;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t n) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

}  // namespace kalto::test
