// Fault soak: a long run of block reads against a scale that drops a tenth of the frames at
// random and answers some only after the retry interval has run out. Every block must come back
// exactly once, in order, with its own bytes, or the read must fail (-1): never another block's
// bytes, never a block twice.
#include <gtest/gtest.h>

#include <cstdio>

#include "records/raw_frames.hpp"
#include "support/sim_link.hpp"

namespace kalto::test {
namespace {

constexpr uint8_t CmdNumberedBlock = 77;  // a command this test teaches the scale
constexpr int32_t BlockCount = 600;

// The block the scale holds under a number: its number in the first two bytes, a pattern that
// differs for every number after them.
std::array<uint8_t, PayloadSize> NumberedBlock(uint16_t number) {
    std::array<uint8_t, PayloadSize> block{};
    block[0] = static_cast<uint8_t>(number & 0xFF);
    block[1] = static_cast<uint8_t>(number >> 8);
    for (std::size_t i = 2; i < block.size(); ++i) block[i] = static_cast<uint8_t>(number * 31 + i * 7);
    return block;
}

struct SoakFigures {
    int32_t delivered = 0;
    int32_t failed = 0;
    int32_t wrong = 0;
    std::size_t framesSent = 0;
};

SoakFigures RunSoak(SimLink& s, int32_t count) {
    s.scale().On(CmdNumberedBlock, sim::AnyArgument, [](sim::ScaleSim&, const sim::Request& r) -> std::optional<sim::Reply> {
        return sim::Reply::WithPayload(r, NumberedBlock(r.argument));
    });
    SoakFigures f;
    for (int32_t n = 0; n < count; ++n) {
        std::array<uint8_t, PayloadSize> buffer{};
        const int32_t r = UploadData(s.link, CmdNumberedBlock, static_cast<uint16_t>(n), buffer.data(),
                                     static_cast<int32_t>(PayloadSize));
        if (r != 0) {
            EXPECT_EQ(r, -1);
            ++f.failed;
        } else if (buffer == NumberedBlock(static_cast<uint16_t>(n))) {
            ++f.delivered;
        } else {
            ++f.wrong;
            ADD_FAILURE() << "block " << n << " came back with the bytes of block " << (buffer[0] | (buffer[1] << 8));
        }
    }
    f.framesSent = s.sim.ReceivedCount();
    return f;
}

// The scale answers every retried copy of a late request; an answer to a copy that arrives after
// the next request went out must not be taken as that request's reply (block n with block n-1's
// bytes). The link sends from a fresh socket after every retried exchange.
TEST(BlockSoak, DropsAndLateRepliesNeverGiveAWrongOrRepeatedBlock) {
    SimLink s(50);
    {
        auto hold = s.scale().Lock();
        s.scale().faults.dropRate = 0.10;
        s.scale().faults.seed = 20240;
        s.scale().faults.delayMs = 120;  // past the 50 ms interval: the link has already retried
        s.scale().faults.delayEvery = 23;
    }
    const SoakFigures f = RunSoak(s, BlockCount);
    const auto retries = static_cast<int64_t>(f.framesSent) - BlockCount;
    std::printf(
        "block soak: %d blocks checked, %d delivered, %d failed (-1), %d wrong; %zu frames sent, "
        "%lld retries\n",
        BlockCount, f.delivered, f.failed, f.wrong, f.framesSent, static_cast<long long>(retries));
    EXPECT_EQ(f.wrong, 0);
    EXPECT_EQ(f.delivered + f.failed, BlockCount);
    // With six retries a block fails only when seven frames in a row are lost: the faults must
    // have forced retries, and nearly every block must still arrive.
    EXPECT_GT(retries, BlockCount / 20);
    EXPECT_GE(f.delivered, BlockCount - 5);
}

}  // namespace
}  // namespace kalto::test
