// Raw frames on the wire: payload lengths, header-plus-data frames, results on silence.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "records/raw_frames.hpp"
#include "support/sim_link.hpp"
#include "support/fake_channel.hpp"

namespace kalto {
namespace {

// The values wrap in uint8_t: with first = 1, index 254 holds 255, index 255 holds 0 and index 256
// holds 1. Neighbouring bytes differ, so a copy shifted by one place is noticed.
std::vector<uint8_t> Counting(std::size_t n, uint8_t first = 1) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

struct RawFrames : testing::Test, test::SimLink {
    // A reply that is due never misses its attempt on a loaded machine (frames are counted).
    RawFrames() : test::SimLink(1000) {}
    // Commands 0x42 and 0x43 get handlers for every argument. 0x99 gets none, and
    // FailedUploadLeavesTheBufferAsItWas relies on that, so don't register it here.
    void SetUp() override {
        scale().On(0x42, AnyArg(), [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Acknowledge(); });
        // Answers with a payload of 0xA0, 0xA1, ... so copies back are visible.
        scale().On(0x43, AnyArg(), [](sim::ScaleSim&, const sim::Request& r) {
            std::array<uint8_t, PayloadSize> p{};
            for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(0xA0 + i);
            return sim::Reply::WithPayload(r, p);
        });
    }
    static int32_t AnyArg() { return sim::AnyArgument; }
    // Expects exactly one frame since the last ClearReceived, so a loop that sends in each round
    // must clear first. With no frame it returns an empty vector, which then fails the size check
    // in ExpectSealed.
    std::vector<uint8_t> OnlyFrame() {
        const auto frames = sim.Received();
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? std::vector<uint8_t>{} : frames.back().bytes;
    }
};

// The sum runs over bytes 0 to 258 and is stored low byte first. For command 0x42, argument 0x0201
// and a zero payload it is 0x42 + 0x01 + 0x02 = 0x45, giving 0x45 at 259 and 0 at 260.
void ExpectSealed(const std::vector<uint8_t>& f) {
    ASSERT_EQ(f.size(), FrameSize);
    // The 0u makes accumulate add in unsigned int. A full body can reach 259 * 255 = 66045, more
    // than 16 bits hold, which is why both checks mask with 0xFF.
    const uint32_t sum = std::accumulate(f.begin(), f.begin() + 259, 0u);
    EXPECT_EQ(f[259], sum & 0xFF);
    EXPECT_EQ(f[260], (sum >> 8) & 0xFF);
}

TEST(RawLength, CutsAt256AndTreatsZeroOrBelowAsNone) {
    // The lowest int32_t is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit
    // int before the minus sign is applied.
    const struct {
        int32_t given;
        std::size_t bytes;
    } cases[] = {{-2147483647 - 1, 0}, {-1, 0},    {0, 0},     {1, 1},           {255, 255},
                 {256, 256},           {257, 256}, {300, 256}, {2147483647, 256}};
    for (const auto& c : cases) EXPECT_EQ(RawLength(c.given), c.bytes) << c.given;
}

// The payload of the frame for each length: the host's bytes up to the cut, zeros after.
TEST_F(RawFrames, CommandPayloadHoldsTheCutBytesThenZeros) {
    const auto data = Counting(300);
    for (const int32_t length : {0, -5, 10, 256, 300}) {
        sim.scale.ClearReceived();
        link.Payload.fill(0xEE);  // left over from an earlier exchange: must not travel
        ASSERT_EQ(TransferCommandData(link, 0x42, 0x0201, data.data(), length), 0) << length;
        const auto f = OnlyFrame();
        ExpectSealed(f);
        EXPECT_EQ(f[0], 0x42);
        // The argument travels low byte first: 0x0201 becomes 0x01, then 0x02.
        EXPECT_EQ(f[1], 0x01);
        EXPECT_EQ(f[2], 0x02);
        const std::size_t n = RawLength(length);
        for (std::size_t i = 0; i < PayloadSize; ++i) {
            // For length 10 the payload is 1 to 10 and then 246 zeros; an 0xEE here would be a
            // leftover from link.Payload.
            ASSERT_EQ(f[3 + i], i < n ? data[i] : 0) << "length " << length << " byte " << i;
        }
    }
}

TEST_F(RawFrames, UploadCopiesBackOnlyTheCutLength) {
    for (const int32_t length : {0, -1, 4, 300}) {
        sim.scale.ClearReceived();
        // The buffer is larger than a payload, so at length 300 the bytes 256 to 299 show whether
        // the copy back stops at the cut.
        std::vector<uint8_t> buffer(300, 0x11);
        ASSERT_EQ(UploadData(link, 0x43, 7, buffer.data(), length), 0) << length;
        const auto f = OnlyFrame();
        const std::size_t n = RawLength(length);
        for (std::size_t i = 0; i < PayloadSize; ++i) ASSERT_EQ(f[3 + i], i < n ? 0x11 : 0) << i;
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            // At length 4 the buffer becomes A0 A1 A2 A3 and stays 0x11 from there on. The cast
            // wraps as the handler's does: index 96 gives 0x00.
            ASSERT_EQ(buffer[i], i < n ? static_cast<uint8_t>(0xA0 + i) : 0x11) << "length " << length << " byte " << i;
        }
    }
}

// One buffer goes through both failures, a refusal and then silence, and is compared once at the
// end, so a write by either of them shows.
TEST_F(RawFrames, FailedUploadLeavesTheBufferAsItWas) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    std::vector<uint8_t> buffer(16, 0x33);
    EXPECT_EQ(UploadData(link, 0x99, 0, buffer.data(), 16), -1) << "refused: no handler for 0x99";
    sim.scale.faults.silent = true;
    link.SetRetryCount(0);
    EXPECT_EQ(UploadData(link, 0x43, 0, buffer.data(), 16), -1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0x33));
}

TEST_F(RawFrames, ThreeByteHeaderGivesTheSameFrameAsTheCommandSend) {
    const auto data = Counting(256, 9);
    for (const int32_t length : {0, 10, 256}) {
        sim.scale.ClearReceived();
        ASSERT_EQ(TransferCommandData(link, 0x42, 0x0A0B, data.data(), length), 0);
        // The command, then the argument 0x0A0B low byte first, as TransferCommandData lays it
        // out.
        const uint8_t header[3] = {0x42, 0x0B, 0x0A};
        // The third argument is the index of the last header byte, not a count: 2 means three
        // bytes.
        ASSERT_EQ(TransferData(link, header, 2, data.data(), length), 0);
        const auto frames = sim.Received();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].bytes, frames[1].bytes) << "length " << length;
    }
}

TEST_F(RawFrames, HeaderAndDataFillAtMost259BytesThenTheSum) {
    const auto header = Counting(300, 0x50);
    const auto data = Counting(300, 0x01);
    // headerBytes is headerHigh + 1, at most 259. dataBytes is the length cut to 256 and then to
    // the room left: with headerHigh 9 the header takes 10 bytes and leaves 259 - 10 = 249.
    const struct {
        int32_t headerHigh;
        int32_t length;
        std::size_t headerBytes;
        std::size_t dataBytes;
    } cases[] = {
        {-1, 259, 0, 256},  // data alone: 256 bytes, 256..258 zero
        {-7, 3, 0, 3},      // below -1 is no header as well
        {2, 10, 3, 10},     // the rest of the body is zero and counts so in the sum
        {9, 256, 10, 249},  // header and data beyond byte 258 are not sent
        {258, 5, 259, 0},  {400, 5, 259, 0}, {4, -3, 5, 0},
    };
    // The frame's first byte is the command: the header's or, without a header, the data's.
    for (const uint8_t command : {header[0], data[0]}) {
        scale().On(command, AnyArg(), [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Acknowledge(); });
    }
    for (const auto& c : cases) {
        sim.scale.ClearReceived();
        link.Payload.fill(0xEE);
        ASSERT_EQ(TransferData(link, header.data(), c.headerHigh, data.data(), c.length), 0) << c.headerHigh;
        const auto f = OnlyFrame();
        ExpectSealed(f);
        for (std::size_t i = 0; i < 259; ++i) {
            const uint8_t expected = i < c.headerBytes                 ? header[i]
                                     : i < c.headerBytes + c.dataBytes ? data[i - c.headerBytes]
                                                                       : 0;
            ASSERT_EQ(f[i], expected) << "headerHigh " << c.headerHigh << " byte " << i;
        }
        // Unlike the frame, this looks at the link's own work area: the 0xEE filled in above must
        // be gone after the send.
        for (std::size_t i = 0; i < WorkAreaSize; ++i) ASSERT_EQ(link.Payload[i], 0) << "Payload cleared, byte " << i;
    }
}

// A caller must not test the frame send for -1 to detect a missing answer: silence and refusal
// both give RawFrameNotAcknowledged there, while -1 stands for the null pointers refused below.
TEST_F(RawFrames, SilenceGivesOneFromTheFrameSendAndMinusOneFromTheOthers) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    sim.scale.faults.silent = true;
    link.SetRetryCount(1);
    const uint8_t bytes[3] = {0x42, 0, 0};
    EXPECT_EQ(TransferData(link, bytes, 2, bytes, 3), RawFrameNotAcknowledged);
    EXPECT_EQ(TransferCommandData(link, 0x42, 0, bytes, 3), -1);
    // A retry count of 1 means one repeat after the first attempt, so two calls give 2 * 2 = 4
    // frames.
    EXPECT_EQ(sim.ReceivedCount(), 4u) << "two attempts each";
    sim.scale.faults.silent = false;
    sim.scale.faults.refuseAll = true;
    EXPECT_EQ(TransferData(link, bytes, 2, bytes, 3), RawFrameNotAcknowledged);
}

TEST_F(RawFrames, NullPointersWithBytesToReadAreRefusedUnsent) {
    uint8_t one = 0x42;
    EXPECT_EQ(TransferCommandData(link, 0x42, 0, nullptr, 5), -1);
    EXPECT_EQ(UploadData(link, 0x43, 0, nullptr, 5), -1);
    EXPECT_EQ(TransferData(link, nullptr, 2, &one, 1), -1);
    EXPECT_EQ(TransferData(link, &one, 0, nullptr, 1), -1);
    // This count has to come before the two calls below, which do send.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
    // With nothing to read a null pointer is fine.
    EXPECT_EQ(TransferCommandData(link, 0x42, 0, nullptr, 0), 0);
    EXPECT_EQ(UploadData(link, 0x43, 0, nullptr, -1), 0);
}

}  // namespace
}  // namespace kalto
