// The head office's command lines, as an operator types them, against a real broker and agent.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "agents/test_store.hpp"
#include "tools/chain/chain_commands.hpp"

namespace kalto::test {
namespace {

struct HqRun {
    int code;
    std::string out, err;
};

HqRun Hq(const std::string& config, std::vector<std::string> args) {
    args.insert(args.begin(), {"hq", "--config", config});
    std::ostringstream out, err;
    const int code = chain::RunChainCommand(args, out, err);
    return {code, out.str(), err.str()};
}

std::string WriteHqConfig(const TestBroker& broker, const std::string& folder, const std::string& passwordFile) {
    nlohmann::json stores = nlohmann::json::array();
    for (const auto& s : broker.HqConfig().stores) stores.push_back({{"id", s.id}, {"jobKeyFile", s.jobKeyFile}});
    const nlohmann::json config = {{"broker",
                                    {{"url", broker.Url()},
                                     {"ca", broker.CaFile()},
                                     {"user", "hq"},
                                     {"passwordFile", passwordFile},
                                     {"reconnectMaxSeconds", 1}}},
                                   {"stores", stores}};
    const std::string path = folder + "/hq-" + std::to_string(std::hash<std::string>()(passwordFile)) + ".json";
    WriteText(path, config.dump(2));
    return path;
}

TEST(HqCommands, PushResultsAndStatusFromTheCommandLine) {
    TestBroker broker({"S1", "S2"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1});
    store.StartAgent();
    const std::string folder = FreshFolder("hq-commands");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    WriteText(folder + "/stores.txt", "# the stores of this push\nS1\n");

    const HqRun push = Hq(config, {"push", "--stores", folder + "/stores.txt", "ping"});
    ASSERT_EQ(push.code, 0) << push.err;
    const std::string job = push.out.substr(0, push.out.find('\n'));
    ASSERT_FALSE(job.empty());

    HqRun results;
    ASSERT_TRUE(WaitUntil([&] {
        results = Hq(config, {"results", job, "--wait", "300"});
        return results.code == 0;
    }));
    EXPECT_NE(results.out.find("S1"), std::string::npos) << results.out;
    EXPECT_NE(results.out.find("scale1"), std::string::npos) << results.out;
    EXPECT_NE(results.out.find("yes"), std::string::npos) << results.out;

    // S2 has never connected: the table says so and the exit code tells a script.
    const HqRun status = Hq(config, {"status", "--wait", "300"});
    EXPECT_EQ(status.code, 1) << status.out;
    EXPECT_NE(status.out.find("S2          never heard from"), std::string::npos) << status.out;
    std::istringstream lines(status.out);
    bool s1Online = false;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("S1 ", 0) == 0) s1Online = line.find(" yes ") != std::string::npos && line.find("1/1") != std::string::npos;
    EXPECT_TRUE(s1Online) << status.out;
}

TEST(HqCommands, ExitCodesByClassOfFailure) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string folder = FreshFolder("hq-exits");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    WriteText(folder + "/wrong.pass", "wrong\n");
    const std::string wrongPassword = WriteHqConfig(broker, folder, folder + "/wrong.pass");
    WriteText(folder + "/broken.json", "[{\"LFCode\": 1,");
    WriteText(folder + "/lines.jsonl", "{\"Key\": 1, \"PLU\": 1}\nnot json\n");
    struct Case {
        const char* what;
        std::string config;
        std::vector<std::string> args;
        int code;
    };
    const std::vector<Case> cases = {
        {"an unknown kind", config, {"push", "--stores", "all", "reboot"}, 2},
        {"no subcommand", config, {}, 2},
        {"records that are not JSON", config, {"push", "--stores", "all", "items", folder + "/broken.json"}, 3},
        {"a bad line of JSON lines", config, {"push", "--stores", "all", "hotkeys", folder + "/lines.jsonl"}, 3},
        {"a push without its file", config, {"push", "--stores", "all", "items"}, 3},
        {"a store the head office has no key for", config, {"push", "--stores", folder + "/none.txt", "ping"}, 3},
        {"a wrong broker password", wrongPassword, {"status"}, 4},
    };
    WriteText(folder + "/none.txt", "S9\n");
    for (const auto& c : cases) {
        const HqRun r = Hq(c.config, c.args);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    }
}

}  // namespace
}  // namespace kalto::test
