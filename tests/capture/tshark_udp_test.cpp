// A UDP session with captures on both sides (the link and the simulated scale), decoded by
// tshark with tools/wireshark/kaltodrv.lua and by "kalto capture summary": what the session sent
// must come back out of both.
#include <gtest/gtest.h>

#include <memory>

#include "capture/capture_file.hpp"
#include "capture/pcapng_reader.hpp"
#include "capture/wire_records.hpp"
#include "cli/run_cli.hpp"
#include "link/corvo_comm.hpp"
#include "records/message_download.hpp"
#include "records/message_upload.hpp"
#include "records/plu_download.hpp"
#include "records/plu_upload.hpp"
#include "records/sale_upload.hpp"
#include "records/weight.hpp"
#include "support/intervals.hpp"
#include "support/sim_fixture.hpp"
#include "tshark_run.hpp"

namespace kalto::test {

extern int TestCaseSlot;  // set by the test program's main: each case run alone has its own

namespace {

// Pushed as two clusters of four, so the count must stay at eight, in step with the prices and the
// name table in the set-up. The summary test writes these numbers out in its expected texts and
// has to change with them.
const std::vector<int32_t> ItemNumbers = {101, 102, 103, 104, 105, 106, 107, 108};
const std::vector<int32_t> ItemPrices = {150, 275, 1999, 5, 123456, 80, 990, 4200};
// Held in hundredths: the summary test expects the first two as 4.38 and 6.96.
const std::vector<int32_t> SaleTotals = {438, 696, 840};

// Uses the same separator as RunTshark's aggregator, so the result compares directly with a
// collected field.
std::string Joined(const std::vector<int32_t>& v) {
    std::string s;
    for (int32_t x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
    return s;
}

// Concatenates a field over the rows that pass a test.
template <class Keep>
std::string Collect(const std::vector<TsharkRow>& rows, const std::string& field, Keep keep) {
    std::string s;
    for (const TsharkRow& r : rows) {
        if (!keep(r) || r.at(field).empty()) continue;
        s += (s.empty() ? "" : ",") + r.at(field);
    }
    return s;
}

// The session runs once for the suite, and the tests only read the two capture files it leaves.
// Their expected counts follow from the exact calls in the set-up, so an extra reading or transfer
// there changes totals in several tests.
class UdpCaptureSession : public testing::Test {
protected:
    static void SetUpTestSuite() {
        linkPath = testing::TempDir() + "udp_link_" + std::to_string(TestCaseSlot) + ".pcapng";
        simPath = testing::TempDir() + "udp_sim_" + std::to_string(TestCaseSlot) + ".pcapng";
        auto linkCapture = std::make_shared<CaptureFile>(linkPath, "test");
        auto simCapture = std::make_shared<CaptureFile>(simPath, "test-sim");
        {
            SimScale sim(simCapture);
            for (std::size_t i = 0; i < SaleTotals.size(); ++i) {
                sim::SimSale s;
                s.pluCode = 200 + static_cast<int32_t>(i);
                s.unitPriceSteps = 100;
                s.totalPriceSteps = SaleTotals[i];
                s.name = "SALE" + std::to_string(i + 1);
                // Taken anew for each sale and released at the end of the iteration; changes to
                // the simulator's memory are made under this lock.
                auto hold = sim.scale.Lock();
                sim.scale.memory.sales.Add(s);
            }
            {
                auto hold = sim.scale.Lock();
                sim.scale.memory.weight.SetWeight(1.5);
            }
            TCorvoComm link;
            link.Mode = tmTCPIP;
            link.Host = sim.Address();
            link.Port = sim.Port();
            link.RetryInterval = DueReplyIntervalMs;
            // Set before the login, so that the link's capture holds the session from its first
            // request.
            link.SetWireObserver(linkCapture);
            const Settings settings;
            ASSERT_TRUE(Ok(link.Login(1234)));
            std::vector<PluRecord> items(ItemNumbers.size());
            static const char names[8][36] = {"APPLE", "PEAR", "PLUM", "KIWI", "LIME", "FIG", "DATE", "LEEK"};
            for (std::size_t i = 0; i < items.size(); ++i) {
                items[i].Name = names[i];
                items[i].LFCode = ItemNumbers[i];
                items[i].UnitPrice = ItemPrices[i];
                items[i].WeightUnit = 4;
            }
            // The call takes a pointer to the first of four records, so the vector has to reach at
            // least three items beyond it.
            ASSERT_EQ(TransferPluCluster(link, settings, &items[0]), 0);
            ASSERT_EQ(TransferPluCluster(link, settings, &items[4]), 0);
            int32_t pulled = 0;
            // The result and the callback's own count are checked separately, so a record counted
            // but not handed over would show.
            ASSERT_EQ(UploadPluData(link, settings, [&](std::string_view, int32_t) { ++pulled; }), 8);
            ASSERT_EQ(pulled, 8);
            ASSERT_EQ(UploadSaleJson(link, settings, false, [](std::string_view, int32_t, int32_t) {}), 3);
            ASSERT_EQ(TransferMessage(link, 1, "Fresh today"), 0);
            MessagePresenceTable presence{};
            int32_t messages = 0;
            ASSERT_EQ(UploadMessages(link, presence, [&](const UploadedMessage&) { ++messages; }), 1);
            double weight = 0;
            ASSERT_EQ(ReadLiveWeight(link, '.', weight), 0);
            {
                // The next status request goes unanswered: the link sends it again.
                auto silenced = std::make_shared<int>(1);
                auto hold = sim.scale.Lock();
                // The first matching request finds the counter at 1, lowers it and gets the empty
                // reply, which stands for silence. The repeated request finds 0, and nullopt
                // leaves it to the simulator's usual answer. The counter sits behind a shared
                // pointer, so copies of the handler share it and the lambda need not be mutable.
                sim.scale.On(14, 3, [silenced](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
                    if (*silenced == 0) return std::nullopt;
                    --*silenced;
                    return sim::Reply{};
                });
            }
            // Still succeeds, because the retry is answered. This one call puts two requests and
            // one reply on the wire, which the retry and unanswered counts in the tests rely on.
            ASSERT_EQ(ReadLiveWeight(link, '.', weight), 0);
            EXPECT_DOUBLE_EQ(weight, 1.5);
            ASSERT_TRUE(Ok(link.Logout(1234)));
        }  // the simulator stops here: everything it sent is in its capture
        EXPECT_FALSE(linkCapture->Failed());
    }

    // Names all the fields the tests look up in these rows; a test that needs another one must add
    // it here first.
    static std::vector<TsharkRow> Rows(const std::string& path) {
        return RunTshark(path, {"frame.number", "kaltodrv.direction", "kaltodrv.kind", "kaltodrv.command",
                                "kaltodrv.argument", "kaltodrv.plu.number", "kaltodrv.plu.price", "kaltodrv.sale.total",
                                "kaltodrv.weight", "kaltodrv.message.text", "kaltodrv.time", "kaltodrv.response_in",
                                "kaltodrv.retry_of", "kaltodrv.sum.status", "kaltodrv.login.code", "_ws.expert.message"});
    }

    // Static because gtest builds a new fixture object for each test, while the paths are set once
    // for the suite.
    static inline std::string linkPath;
    static inline std::string simPath;
};

// The direction field is text, "0" towards the scale and "1" from it. A row with no direction is
// neither a request nor a reply.
bool Request(const TsharkRow& r) { return r.at("kaltodrv.direction") == "0"; }
bool Reply(const TsharkRow& r) { return r.at("kaltodrv.direction") == "1"; }

TEST_F(UdpCaptureSession, TsharkDecodesWhatTheSessionSentFromBothSides) {
    // Both captures are held to the same values, so a packet recorded on one side only shows as a
    // difference.
    for (const std::string& path : {linkPath, simPath}) {
        SCOPED_TRACE(path);
        const std::vector<TsharkRow> rows = Rows(path);
        ASSERT_FALSE(rows.empty());
        // Items pushed (requests of command 11) and pulled (replies to the block reads).
        EXPECT_EQ(Collect(rows, "kaltodrv.plu.number", [](const TsharkRow& r) { return Request(r); }), Joined(ItemNumbers));
        EXPECT_EQ(Collect(rows, "kaltodrv.plu.price", [](const TsharkRow& r) { return Request(r); }), Joined(ItemPrices));
        EXPECT_EQ(Collect(rows, "kaltodrv.plu.number", Reply), Joined(ItemNumbers));
        EXPECT_EQ(Collect(rows, "kaltodrv.plu.price", Reply), Joined(ItemPrices));
        EXPECT_EQ(Collect(rows, "kaltodrv.sale.total", Reply), Joined(SaleTotals));
        // The message upload reads the status block too.
        EXPECT_EQ(Collect(rows, "kaltodrv.weight", Reply), "1.500,1.500,1.500");
        EXPECT_EQ(Collect(rows, "kaltodrv.message.text", Request), "Fresh today");
        EXPECT_EQ(Collect(rows, "kaltodrv.message.text", Reply), "Fresh today");
        // The login code never reaches a capture; the frame's sum still checks.
        const std::string login = Collect(rows, "kaltodrv.login.code", Request);
        // One for the login and one for the logout, which carries the code as well.
        EXPECT_EQ(login, "masked by the capture,masked by the capture");
        int requests = 0, replies = 0, retries = 0, unanswered = 0;
        for (const TsharkRow& r : rows) {
            // Status 1 marks a wrong sum. Searching for the digit, not comparing the whole field,
            // also covers a row with several values.
            EXPECT_EQ(r.at("kaltodrv.sum.status").find('1'), std::string::npos) << "frame " << r.at("frame.number");
            if (Reply(r)) {
                ++replies;
                EXPECT_FALSE(r.at("kaltodrv.time").empty()) << "reply in frame " << r.at("frame.number");
            } else {
                ++requests;
                if (!r.at("kaltodrv.retry_of").empty()) ++retries;
                if (r.at("kaltodrv.response_in").empty()) {
                    ++unanswered;
                    EXPECT_NE(r.at("_ws.expert.message").find("No reply"), std::string::npos);
                }
            }
        }
        EXPECT_EQ(retries, 1);
        EXPECT_EQ(unanswered, 1);
        // The silenced request is the only one without a reply; its retry adds one to both sides,
        // so the difference stays at one.
        EXPECT_EQ(requests, replies + 1);
    }
}

TEST_F(UdpCaptureSession, TheCapturedLoginHoldsNoCode) {
    for (const std::string& path : {linkPath, simPath}) {
        int logins = 0;
        for (const CapturedPacket& p : ReadPcapng(path)) {
            const auto r = DecodeCaptured(p, 5001);
            // Leaves requests of command 14 with an argument up to 2, which takes in login and
            // logout but not the status request 14/3. Packets that do not decode are passed over.
            if (!r || r->kind != WireKind::Request || r->frame[0] != 14 || r->frame[1] > 2) continue;
            ++logins;
            // The code takes the four bytes at frame offsets 3 to 6, and each must read 0xFF.
            EXPECT_EQ(std::vector<uint8_t>(r->frame.begin() + 3, r->frame.begin() + 7), std::vector<uint8_t>(4, 0xFF));
            EXPECT_TRUE(r->sumGood);
        }
        // Without this count the test would pass on a capture in which no login was found, as the
        // checks above would never run.
        EXPECT_EQ(logins, 2) << path;
    }
}

TEST_F(UdpCaptureSession, TheSummaryGivesOneLinePerExchange) {
    const CliRun run = RunCli({"capture", "summary", linkPath});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // Counts the lines that contain the text, not its occurrences, so a line with the text twice
    // adds one.
    const auto has = [&](const std::string& text) {
        int n = 0;
        for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(has("items 101,102,103,104  acknowledged"), 1);
    EXPECT_EQ(has("data: items 105,106,107,108"), 1);
    EXPECT_EQ(has("data: end of item memory"), 1);
    EXPECT_EQ(has("data: 3 sale records held"), 1);
    EXPECT_EQ(has("sale block 0: item 200 4.38,item 201 6.96"), 1);
    // The message upload's status read and the two live readings; the line checked below as a
    // retry is one of these three.
    EXPECT_EQ(has("data: weight 1.500"), 3);
    EXPECT_EQ(has("status block request  no reply"), 1);
    EXPECT_EQ(has("[retry 1]  data: weight 1.500"), 1);
    EXPECT_EQ(has(" ms"), static_cast<int>(lines.size()) - 1);  // every line but the unanswered one
    // The totals go to the error stream, apart from the exchange lines, which is why they do not
    // disturb the line count above.
    EXPECT_NE(run.err.find("1 unanswered, 1 retry, 0 wrong sums"), std::string::npos) << run.err;
    // A capture that does not exist must end with exit code 3, not with an empty summary and code
    // 0.
    const CliRun missing = RunCli({"capture", "summary", linkPath + ".missing"});
    EXPECT_EQ(missing.code, 3);
}

}  // namespace
}  // namespace kalto::test
