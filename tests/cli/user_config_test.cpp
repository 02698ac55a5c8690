// The user's config file of defaults, through the built program: found where the system keeps a
// user's settings, its values used where the command line gives none, and named with its line
// when a value is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/binary_run.hpp"
#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {
namespace {

// A config home holding kalto/config with `text`.
std::string ConfigHome(const std::string& name, const std::string& text) {
    const std::string home = testing::TempDir() + name;
    std::filesystem::create_directories(home + "/kalto");
    std::ofstream(home + "/kalto/config", std::ios::trunc) << text;
    return home;
}

TEST(KaltoConfig, TheFilesValuesServeWhereTheCommandLineGivesNone) {
    SimScale sim, other;
    ASSERT_EQ(RunKaltoBinary({"-q", "--udp", sim.Address(), "--port", std::to_string(sim.Port()), "plu", "push",
                              WriteTemp("c_items.csv", "LFCode,Name\n1,Café €\n")})
                  .code,
              0);
    const std::string home = ConfigHome("cfg_a", "# the store's scale\ntarget = udp:" + sim.Target() +
                                                     "\nretries = 1\nretry-interval = 100\nformat = csv\ncodepage = latin1\n");
    const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", home}};

    BinaryRun r = RunKaltoBinary({"ping"}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(sim.Address()), std::string::npos) << r.out;
    // format = csv: a pull to stdout; the config's latin1 refuses the € that cp1252 on the line takes.
    r = RunKaltoBinary({"-q", "plu", "pull"}, env);
    EXPECT_EQ(r.out.rfind("LFCode,Name,", 0), 0u) << r.out;
    const std::string euro = WriteTemp("c_euro.csv", "LFCode,Name\n2,€\n");
    EXPECT_EQ(RunKaltoBinary({"-q", "plu", "push", euro}, env).code, 3);
    EXPECT_EQ(RunKaltoBinary({"-q", "--codepage", "cp1252", "plu", "push", euro}, env).code, 0);
    // The line's target and format win; so does KALTO_TARGET.
    r = RunKaltoBinary({"--udp", other.Address(), "--port", std::to_string(other.Port()), "ping"}, env);
    EXPECT_NE(r.out.find(other.Address()), std::string::npos) << r.out;
    r = RunKaltoBinary({"-q", "plu", "pull", "--format", "jsonl"}, env);
    EXPECT_EQ(r.out.rfind("{\"LFCode\":", 0), 0u) << r.out;
    auto withTarget = env;
    withTarget["KALTO_TARGET"] = "udp:" + other.Target();
    r = RunKaltoBinary({"ping"}, withTarget);
    EXPECT_NE(r.out.find(other.Address()), std::string::npos) << r.out;
    // KALTO_CONFIG names another file.
    r = RunKaltoBinary({"ping"},
                       {{"KALTO_CONFIG", ConfigHome("cfg_b", "target = udp:" + other.Target() + "\n") + "/kalto/config"}});
    EXPECT_NE(r.out.find(other.Address()), std::string::npos) << r.out;
}

TEST(KaltoConfig, AWrongLineIsNamed) {
    const struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"retires = 3\n", "line 1: no key 'retires'; did you mean 'retries'?"},
        {"\nretries = 30\n", "line 2 (retries): \"30\" is no number from 0 to 10"},
        {"codepage = utf8\n", "line 1 (codepage): give cp1252 or latin1"},
        {"target = tcp:1.2.3.4\n", "line 1 (target): target \"tcp:1.2.3.4\""},
        {"retries\n", "line 1: expected key = value"},
        {"retries = 1\nretries = 2\n", "line 2: retries again (also on line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string home = ConfigHome("cfg_bad", c.text);
        const BinaryRun r = RunKaltoBinary({"--sim", "ping"}, {{"XDG_CONFIG_HOME", home}});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(home + "/kalto/config " + c.message), std::string::npos) << r.err;
    }
    const BinaryRun r = RunKaltoBinary({"--sim", "ping"}, {{"KALTO_CONFIG", testing::TempDir() + "no-such-config"}});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("there is no such file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kalto::test
