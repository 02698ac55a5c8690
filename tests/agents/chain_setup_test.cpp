// What the IT department meets setting a chain up: `--check` on a store's and the head
// office's configuration (secrets private, keys long enough, the broker reachable, or why
// not), `--stores` as a list, `kalto help hq push`, and the tables of `hq status` and
// `hq results` in 80 columns with the failing scale and its reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "agents/hq_run.hpp"
#include "agents/test_store.hpp"
#include "tools/chain/agent_config.hpp"
#include "tools/chain/chain_commands.hpp"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

HqRun Chain(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = chain::RunChainCommand(args, out, err);
    return {code, out.str(), err.str()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line of the output that begins `FAIL` and names `what`, or "".
std::string Failure(const std::string& out, const std::string& what) {
    for (const auto& line : Lines(out))
        if (line.rfind("FAIL", 0) == 0 && line.find(what) != std::string::npos) return line;
    return "";
}

TEST(ChainSetup, CheckTellsWhatIsWrongWithAConfigurationBeforeItRuns) {
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1});
    const std::string folder = FreshFolder("check");
    const std::string hq = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    for (const auto& file : {broker.PasswordFile("S1"), broker.PasswordFile("hq"), broker.JobKeyFile("S1")})
        ::chmod(file.c_str(), 0600);

    const HqRun agentOk = Chain({"agent", "--config", store.ConfigPath(), "--check"});
    EXPECT_EQ(agentOk.code, 0) << agentOk.out;
    EXPECT_EQ(Failure(agentOk.out, ""), "") << agentOk.out;
    EXPECT_NE(agentOk.out.find("ok    broker mqtts://" + broker.Address()), std::string::npos) << agentOk.out;
    const HqRun hqOk = Chain({"hq", "--config", hq, "--check"});
    EXPECT_EQ(hqOk.code, 0) << hqOk.out;

    // The job key readable by everyone, then too short; the password file readable by the group.
    ::chmod(broker.JobKeyFile("S1").c_str(), 0644);
    ::chmod(broker.PasswordFile("hq").c_str(), 0640);
    const HqRun open = Chain({"agent", "--config", store.ConfigPath(), "--check"});
    EXPECT_EQ(open.code, 3);
    EXPECT_NE(Failure(open.out, "job key").find("mode 0644"), std::string::npos) << open.out;
    const HqRun hqOpen = Chain({"hq", "--config", hq, "--check"});
    EXPECT_EQ(hqOpen.code, 3);
    EXPECT_NE(Failure(hqOpen.out, "broker password").find("chmod 600"), std::string::npos) << hqOpen.out;
    EXPECT_NE(Failure(hqOpen.out, "store S1 key").find("mode 0644"), std::string::npos) << hqOpen.out;
    WriteText(broker.JobKeyFile("S1"), "short\n");
    ::chmod(broker.JobKeyFile("S1").c_str(), 0600);
    const HqRun shortKey = Chain({"agent", "--config", store.ConfigPath(), "--check"});
    EXPECT_EQ(shortKey.code, 3);
    EXPECT_NE(Failure(shortKey.out, "job key").find("shorter than 32"), std::string::npos) << shortKey.out;

    // A broker that refuses the password: exit 4 and the reason.
    ::chmod(broker.PasswordFile("hq").c_str(), 0600);
    WriteText(broker.JobKeyFile("S1"), std::string(64, 'a') + "\n");
    WriteText(folder + "/wrong.pass", "wrong\n");
    ::chmod((folder + "/wrong.pass").c_str(), 0600);
    const HqRun refused = Chain({"hq", "--config", WriteHqConfig(broker, folder, folder + "/wrong.pass"), "--check"});
    EXPECT_EQ(refused.code, 4) << refused.out;
    EXPECT_NE(Failure(refused.out, "broker:").find("wrong user or password"), std::string::npos) << refused.out;
}

// Two agents on one outbox (one store's service started twice) would share its client id and
// knock each other off the broker: the second does not start.
TEST(ChainSetup, ASecondAgentOnTheSameOutboxDoesNotStart) {
    TestBroker broker({"S1"});
    TestStore store(broker, "S1", {.scales = 1});
    chain::Agent first(chain::ReadAgentConfig(store.ConfigPath()));
    try {
        chain::Agent second(chain::ReadAgentConfig(store.ConfigPath()));
        ADD_FAILURE() << "a second agent started on the same outbox";
    } catch (const chain::ChainError& e) {
        EXPECT_NE(std::string(e.what()).find("another agent uses the outbox"), std::string::npos) << e.what();
    }
}

TEST(ChainSetup, StoresGoAsAListAndHelpNamesTheSubcommand) {
    TestBroker broker({"S1", "S2", "S3"});
    broker.Start();
    std::vector<std::unique_ptr<TestStore>> stores;
    for (const char* id : {"S1", "S2"}) {
        stores.push_back(std::make_unique<TestStore>(broker, id, StoreOptions{.scales = 1}));
        stores.back()->StartAgent();
    }
    const std::string folder = FreshFolder("stores-list");
    const std::string hq = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    const HqRun push = Hq(hq, {"push", "--stores", "S1,S2", "ping"});
    ASSERT_EQ(push.code, 0) << push.err;
    const std::string job = push.out.substr(0, push.out.find('\n'));
    HqRun results;
    ASSERT_TRUE(WaitUntil([&] {
        results = Hq(hq, {"results", job, "--wait", "300"});
        return Lines(results.out).size() == 3;
    })) << results.out
        << results.err;
    EXPECT_EQ(results.code, 0) << results.out;
    EXPECT_EQ(Hq(hq, {"push", "--stores", "S1", "ping"}).code, 0);
    EXPECT_EQ(Hq(hq, {"push", "--stores", "S1,S9", "ping"}).code, 3);  // S9 is not a store of the head office
    EXPECT_EQ(Hq(hq, {"push", "--stores", "S1,,S2", "ping"}).code, 3);

    ASSERT_EQ(RunProgram({KALTO_CHAIN_PROGRAM, "help", "hq", "push"}, folder + "/help.log"), 0);
    std::ifstream in(folder + "/help.log");
    const std::string help((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(help.find("--stores"), std::string::npos) << help;
    EXPECT_EQ(help.find("collect"), std::string::npos) << help;  // push's own help, not hq's
}

TEST(ChainSetup, TablesFitEightyColumnsAndNameTheFailingScaleAndWhy) {
    chain::HqConfig config;
    config.stores = {{"S001", "", {}}, {"S002", "", {}}};
    const std::string reason = "no answer from the scale (3 attempts) at udp:192.168.101.250:5001, last frame: login";
    const std::map<std::string, nlohmann::json> statuses = {
        {chain::StatusTopic("S001"),
         {{"store", "S001"},
          {"online", true},
          {"scales", {{{"name", "deli1"}, {"reachable", true}}, {{"name", "deli2"}, {"reachable", false}, {"error", reason}}}},
          {"lastJob", {{"id", "J20261223-130000-4f2a9c01"}, {"kind", "nutrition-table"}, {"ok", 1}, {"scales", 2}}},
          {"jobsRefused", 0},
          {"outbox", 12345},
          {"at", "2026-12-23T13:00:04Z"}}},
    };
    std::ostringstream status;
    EXPECT_EQ(chain::PrintStatus(config, statuses, status), 1);  // S002 never heard from
    const std::map<std::string, nlohmann::json> results = {
        {chain::ResultTopic("S001", "J1", "deli1"), {{"store", "S001"}, {"scale", "deli1"}, {"ok", true}, {"count", 12}}},
        {chain::ResultTopic("S001", "J1", "deli2"), {{"store", "S001"}, {"scale", "deli2"}, {"ok", false}, {"error", reason}}},
    };
    std::ostringstream table;
    EXPECT_EQ(chain::PrintResults(results, table), 1);
    for (const auto& line : Lines(status.str() + table.str())) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(status.str().find("  deli2: unreachable, no answer from the scale (3 attempts)"), std::string::npos)
        << status.str();
    EXPECT_NE(status.str().find("J20261223-130000-4f2a9c01 nutrition-table, 1 of 2 scales ok"), std::string::npos)
        << status.str();
    // The whole reason of a failed result, over as many lines as it needs.
    std::string joined;
    for (const auto& line : Lines(table.str())) joined += line.size() > 39 ? line.substr(39) : "";
    EXPECT_NE(joined.find(reason), std::string::npos) << table.str();
}

}  // namespace
}  // namespace kalto::test
