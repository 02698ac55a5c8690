// A serial session on a pseudo-terminal with captures on both sides: the login's speed search,
// an item push, and a weight reading whose first reply comes with a wrong sum. tshark with the
// dissector must show the speeds, the wrong sum on the corrupted packet and the retry after it.
#include <gtest/gtest.h>

#include <memory>

#include "capture/capture_file.hpp"
#include "cli/run_cli.hpp"
#include "link/corvo_comm.hpp"
#include "records/plu_download.hpp"
#include "records/weight.hpp"
#include "sim/scale_sim.hpp"
#include "sim/serial_server.hpp"
#include "support/intervals.hpp"
#include "tshark_run.hpp"

namespace kalto::test {

extern int TestCaseSlot;  // set by the test program's main: each case run alone has its own

namespace {

class SerialCaptureSession : public testing::Test {
protected:
    static void SetUpTestSuite() {
        linkPath = testing::TempDir() + "serial_link_" + std::to_string(TestCaseSlot) + ".pcapng";
        simPath = testing::TempDir() + "serial_sim_" + std::to_string(TestCaseSlot) + ".pcapng";
        auto linkCapture = std::make_shared<CaptureFile>(linkPath, "test");
        auto simCapture = std::make_shared<CaptureFile>(simPath, "test-sim");
        sim::ScaleSim scale;
        {
            auto hold = scale.Lock();
            scale.memory.weight.SetWeight(2.25);
        }
        sim::SerialServer server(scale, 19200);  // the login's second speed
        server.SetWireObserver(simCapture);
        server.Start();
        {
            TCorvoComm link;
            link.Mode = tmCOM;
            link.CommName = server.PortPath();
            link.SetBaudRate(tbr19200);
            link.RetryInterval = DueReplyIntervalMs;
            link.SetWireObserver(linkCapture);
            link.OpenChannel(1, "", 0);
            ASSERT_TRUE(Ok(link.Login(1234)));
            std::vector<PluRecord> items(4);
            for (int i = 0; i < 4; ++i) {
                items[static_cast<std::size_t>(i)].LFCode = 31 + i;
                items[static_cast<std::size_t>(i)].UnitPrice = 1000 + i;
            }
            ASSERT_EQ(TransferPluCluster(link, Settings{}, items.data()), 0);
            sim::SerialFaults faults;
            faults.wrongSumReplies = 1;
            server.SetFaults(faults);
            double weight = 0;
            ASSERT_EQ(ReadLiveWeight(link, '.', weight), 0);
            EXPECT_DOUBLE_EQ(weight, 2.25);
            ASSERT_TRUE(Ok(link.Logout(1234)));
            link.OpenChannel(0, "", 0);
        }
        server.Stop();
    }

    static inline std::string linkPath;
    static inline std::string simPath;
};

TEST_F(SerialCaptureSession, TsharkShowsSpeedsTheWrongSumAndTheRetry) {
    for (const std::string& path : {linkPath, simPath}) {
        SCOPED_TRACE(path);
        const std::vector<TsharkRow> rows = RunTshark(path, {"frame.number", "kaltoline.direction", "kaltoline.speed",
                                                             "kaltodrv.kind", "kaltodrv.command", "kaltodrv.argument",
                                                             "kaltodrv.plu.number", "kaltodrv.plu.price", "kaltodrv.weight",
                                                             "kaltodrv.sum.status", "kaltodrv.time", "kaltodrv.retry_of",
                                                             "kaltodrv.login.code"});
        std::vector<std::string> loginSpeeds, wrongSums, retried;
        std::string numbers, prices, weights;
        for (const TsharkRow& r : rows) {
            const bool request = r.at("kaltoline.direction") == "0";
            if (request && r.at("kaltodrv.command") == "14" && r.at("kaltodrv.argument") == "1") {
                loginSpeeds.push_back(r.at("kaltoline.speed"));
                EXPECT_EQ(r.at("kaltodrv.login.code"), "masked by the capture");
                EXPECT_EQ(r.at("kaltodrv.sum.status"), "0");
            }
            if (r.at("kaltodrv.sum.status") == "1") wrongSums.push_back(r.at("kaltodrv.command"));
            if (request && !r.at("kaltodrv.retry_of").empty()) retried.push_back(r.at("kaltodrv.command"));
            if (request && !r.at("kaltodrv.plu.number").empty()) {
                numbers = r.at("kaltodrv.plu.number");
                prices = r.at("kaltodrv.plu.price");
            }
            if (!request && !r.at("kaltodrv.weight").empty()) {
                weights += (weights.empty() ? "" : ",") + r.at("kaltodrv.weight");
                EXPECT_FALSE(r.at("kaltodrv.time").empty());
            }
        }
        // The login went out at 9600 unheard, then at 19200; after it the line runs at 19200.
        EXPECT_EQ(loginSpeeds, (std::vector<std::string>{"9600", "19200"}));
        EXPECT_EQ(numbers, "31,32,33,34");
        EXPECT_EQ(prices, "1000,1001,1002,1003");
        // The corrupted reply's frame byte 0 changed, so it reads as another command.
        EXPECT_EQ(wrongSums.size(), 1u);
        EXPECT_EQ(retried, (std::vector<std::string>{"14", "14"}));  // the second login, the weight request
        // Both replies carry the weight: the dissector decodes a reply whose sum is wrong as well.
        EXPECT_EQ(weights, "2.250,2.250");
    }
}

TEST_F(SerialCaptureSession, TheSummaryTellsTheSameStory) {
    const CliRun run = RunCli({"capture", "summary", linkPath});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("serial 9600  14/1 login"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("serial 19200  11/0 items  items 31,32,33,34  acknowledged"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(wrong sum)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[retry 1]  data: weight 2.250"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("1 unanswered, 2 retries, 1 wrong sum"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kalto::test
