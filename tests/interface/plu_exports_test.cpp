// The PLU family through the exported C API against the simulated scale.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kaltodrv.h"
#include "support/plu_samples.hpp"
#include "support/settings_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto {
namespace {

// Sends items, hotkeys and clears through the exported calls and checks the exact bytes the
// simulated scale receives, then reads items back as JSON through a callback. Connecting takes its
// settings from a temporary file, and the tests show those settings shaping later calls. The
// callback gathers its texts in one global list, emptied after each test. The text line tests at
// the end use no link at all.
struct Upload {
    std::string json;
    int32_t number;
    int32_t total;
};
std::vector<Upload> uploads;

int32_t KALTO_CALL Collect(const void* data, int32_t number, int32_t total) {
    uploads.push_back({static_cast<const char*>(data), number, total});
    return 0;
}

// A frame of the wrong size fails the test but doesn't stop it, so a short one yields 256 zeros
// and the callers' fixed offsets stay in range.
std::vector<uint8_t> PayloadOf(const sim::ReceivedFrame& frame) {
    EXPECT_EQ(frame.bytes.size(), FrameSize);
    if (frame.bytes.size() < FrameSize) return std::vector<uint8_t>(256, 0);
    return std::vector<uint8_t>(frame.bytes.begin() + 3, frame.bytes.begin() + 259);
}

struct PluExports : testing::Test {
    test::SimScale sim;
    void TearDown() override {
        kaltoDisConnectEx("");
        uploads.clear();
    }
    // The settings object is gone when this returns, so later calls depend on what the connect
    // read. Dropping the login frames lets each test count from zero. A failed assertion leaves
    // only this method, not the calling test.
    void Connect(const std::string& settings = "") {
        test::SettingsFile file(settings);
        ASSERT_EQ(kaltoConnectEx(0, file.c_str(), sim.Target().c_str()), 0);
        sim.scale.ClearReceived();
    }
};

TEST_F(PluExports, WithoutALinkEveryOperationFailsAndSendsNothing) {
    PluRecord cluster[4]{};
    const std::array<int32_t, 84> keys{};
    const uint8_t data[64]{};
    const int32_t results[] = {
        kaltoTransferPLUCluster(cluster),
        kaltoTransferPLU(data, 64),
        kaltoClearPLUData(),
        kaltoTransferPLUByJson("[]"),
        kaltoTransferHotkey(keys.data(), 0),
        kaltoUploadPluData(Collect),
        CorvoTransferPLUCluster(cluster),
        CorvoClearPLUData(),
        CorvoTransferHotkey(keys.data(), 0),
    };
    for (int32_t r : results) EXPECT_EQ(r, -1);
    // The fixture's scale runs but was never connected to, so any frame here would mean a call
    // went out without a link.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
    EXPECT_TRUE(uploads.empty());
}

TEST_F(PluExports, ClusterCarriesTheSettingsOfTheConnect) {
    Connect("[Default]\nUse Message2=1\n");
    std::array<char, 36> name{};
    std::memcpy(name.data(), "APPLE", 5);
    PluRecord cluster[4]{};
    cluster[0].Name = name.data();
    // Only the last six digits fit the three packed bytes: 1234567 arrives as 23 45 67.
    cluster[0].LFCode = 1234567;
    // One byte carries the number, so 300 (0x12C) arrives as 0x2C.
    cluster[0].Message1 = 300;
    cluster[0].Message2 = 7;
    cluster[0].WeightUnit = 4;
    // Sent as thousandths in packed digits: 0.5 becomes 000500, the bytes 00 05 00.
    cluster[0].Tare = 0.5;
    ASSERT_EQ(kaltoTransferPLUCluster(cluster), 0);
    ASSERT_EQ(CorvoTransferPLUCluster(cluster), 0);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Command(), 11);
    EXPECT_EQ(frames[0].Argument(), 0);
    const auto p = PayloadOf(frames[0]);
    // The five letters are padded with 31 spaces to 36 bytes, though the host's array holds zeros
    // there.
    EXPECT_EQ(std::string(p.begin(), p.begin() + 36), "APPLE" + std::string(31, ' '));
    EXPECT_EQ((std::vector<uint8_t>(p.begin() + 36, p.begin() + 39)), (std::vector<uint8_t>{0x23, 0x45, 0x67}));
    EXPECT_EQ(p[50], 0x2C);
    EXPECT_EQ(p[51], 0x07) << "Use Message2 from the settings file";
    EXPECT_EQ((std::vector<uint8_t>(p.begin() + 56, p.begin() + 59)), (std::vector<uint8_t>{0x00, 0x05, 0x00}));
    EXPECT_EQ(frames[1].bytes, frames[0].bytes) << "the alias sends the same frame";
}

TEST_F(PluExports, HostPackedRecordsClearAndHotkeys) {
    Connect();
    // At 64 bytes a record, 300 bytes is more than one frame carries. Only the first 256 may be
    // sent.
    std::vector<uint8_t> data(300, 0x41);
    ASSERT_EQ(kaltoTransferPLU(data.data(), 300), 0);
    std::array<int32_t, 84> keys{};
    keys[0] = 123456;
    ASSERT_EQ(kaltoTransferHotkey(keys.data(), 1), 0);
    ASSERT_EQ(CorvoTransferHotkey(keys.data(), 65000), 0);
    ASSERT_EQ(kaltoClearPLUData(), 0);
    ASSERT_EQ(CorvoClearPLUData(), 0);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(PayloadOf(frames[0]), std::vector<uint8_t>(256, 0x41)) << "four records, never more";
    EXPECT_EQ(frames[1].Command(), 2);
    // The argument is the page plus 1016, cut to 16 bits: page 1 gives 1017, and page 65000 gives
    // 66016 - 65536 = 480.
    EXPECT_EQ(frames[1].Argument(), 1017);
    const auto page = PayloadOf(frames[1]);
    EXPECT_EQ((std::vector<uint8_t>(page.begin(), page.begin() + 3)), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
    EXPECT_EQ(frames[2].Argument(), 480);
    for (std::size_t i : {3u, 4u}) {
        EXPECT_EQ(frames[i].Command(), 14);
        EXPECT_EQ(frames[i].Argument(), 4);
        const auto payload = PayloadOf(frames[i]);
        EXPECT_EQ(payload[0], 4);
        EXPECT_EQ(payload[4], 4);
        EXPECT_EQ(payload[5], 0);
    }
}

TEST_F(PluExports, JsonDownloadThenUploadWithTheCallback) {
    Connect("[Decimal]\nPosition=3\n");
    // Five items need two clusters of four, the second mostly empty.
    ASSERT_EQ(kaltoTransferPLUByJson(R"([{"Name":"APPLE","LFCode":42,"UnitPrice":1250,"Code":"123"},
                                        {"Name":"PEAR","LFCode":43},{"Name":"FIG","LFCode":44},
                                        {"Name":"KIWI","LFCode":45},{"Name":"LIME","LFCode":46}])"),
              0);
    EXPECT_EQ(kaltoTransferPLUByJson("[{]"), -1);
    EXPECT_EQ(kaltoTransferPLUByJson(nullptr), -1);
    EXPECT_EQ(sim.ReceivedCount(), 2u) << "two clusters; the refused texts send nothing";
    std::array<int32_t, 84> keys{};
    // Index 4 is the fifth key, so the upload below reports this item with HotKey 5.
    keys[4] = 42;
    ASSERT_EQ(kaltoTransferHotkey(keys.data(), 0), 0);

    // The result counts the slots of the blocks that held items, 2 x 4 = 8, while the callback
    // runs only for the five filled ones.
    ASSERT_EQ(kaltoUploadPluData(Collect), 8);
    ASSERT_EQ(uploads.size(), 5u);
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        EXPECT_EQ(uploads[i].number, static_cast<int32_t>(i + 1));
        EXPECT_EQ(uploads[i].total, 0);
    }
    const std::string& apple = uploads[0].json;
    EXPECT_EQ(apple.substr(0, 24), "{\r\n \"PackageWeight\": 0,\r");
    // With three decimals from the settings, the 1250 sent is read back as 1.25.
    EXPECT_NE(apple.find("\r\n \"UnitPrice\": 1.25,\r\n"), std::string::npos) << apple;
    EXPECT_NE(apple.find("\r\n \"HotKey\": 5,\r\n"), std::string::npos) << apple;
    EXPECT_NE(apple.find("\r\n \"Name\": \"APPLE\",\r\n \"Code\": \"123\",\r\n"), std::string::npos) << apple;
    EXPECT_EQ(apple.substr(apple.size() - 16), "\"Reserved\": 0\r\n}");

    sim.scale.ClearReceived();
    EXPECT_EQ(kaltoUploadPluData(nullptr), 8) << "a null callback still reads every block";
    // Three hotkey pages, two blocks with items and one further block read.
    EXPECT_EQ(sim.ReceivedCount(), 6u);
}

TEST_F(PluExports, SriLankaLayoutFromTheLanguageSetting) {
    Connect("[Language]\nCode=Sri Lanka\n");
    // The name's own bytes reach the scale up to its terminator: the code part is written out.
    std::array<char, 36> name{};
    // Four letters and 26 spaces fill the 30 bytes of the name part, then five digits form the
    // code. That makes 35 bytes, and the array's last byte stays zero as the terminator.
    std::memcpy(name.data(), "RICE                          12345", 35);
    PluRecord cluster[4]{};
    cluster[0].Name = name.data();
    cluster[0].LFCode = 9;
    ASSERT_EQ(kaltoTransferPLUCluster(cluster), 0);
    // One block of four slots, though only one record reaches the callback.
    ASSERT_EQ(kaltoUploadPluData(Collect), 4);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].json.find("\"Name\": \"RICE" + std::string(26, ' ') + "\",\r\n \"Code\": \"12345\","), std::string::npos)
        << uploads[0].json;
}

PluRecord Apple() { return test::AppleRecord(); }

using test::AppleLine;

TEST_F(PluExports, TextLineNeedsNoLink) {
    const PluRecord r = Apple();
    char line[256];
    // Filled with a visible letter, so the comparison can't pass on bytes that were already there.
    std::memset(line, 'x', sizeof line);
    EXPECT_EQ(kaltoPLUToStr(&r, line), 0);
    EXPECT_STREQ(line, AppleLine);
    EXPECT_EQ(kaltoPLUToStr(nullptr, line), -1);
    // A null record still empties the caller's line, so no earlier text is left to be taken for a
    // result.
    EXPECT_STREQ(line, "");
    EXPECT_EQ(kaltoPLUToStr(&r, nullptr), -1);
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST_F(PluExports, BoundedTextLineNeverWritesPastItsSize) {
    const PluRecord r = Apple();
    // Counts the closing zero. A size of exactly this fits, and one less answers with the size
    // needed.
    const int32_t needed = static_cast<int32_t>(std::strlen(AppleLine) + 1);
    char line[256];
    struct Case {
        int32_t size;
        int32_t result;
    };
    for (const Case c :
         {Case{needed, 0}, Case{255, 0}, Case{needed - 1, needed}, Case{1, needed}, Case{0, needed}, Case{-5, needed}}) {
        // Refilled for every case, so a write by one size can't hide in the next.
        std::memset(line, 'x', sizeof line);
        EXPECT_EQ(kaltoPLUToStrEx(&r, line, c.size), c.result) << c.size;
        if (c.result == 0) {
            EXPECT_STREQ(line, AppleLine);
            EXPECT_EQ(line[needed], 'x') << "nothing after the zero";
        } else {
            EXPECT_EQ(line[0], 'x') << "nothing written when it does not fit";
        }
    }
    EXPECT_EQ(kaltoPLUToStrEx(&r, nullptr, 0), needed) << "a host can ask for the size first";
    EXPECT_EQ(kaltoPLUToStrEx(nullptr, line, 256), -1);
}

}  // namespace
}  // namespace kalto
