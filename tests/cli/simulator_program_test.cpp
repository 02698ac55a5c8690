// The kalto-sim program as a developer starts it: UTF-8 files into the scale's code page, one
// simulator an address, ports that exist, help on stdout.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>
#include <vector>

#include "cli/binary_run.hpp"
#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {
namespace {

// Asks the simulator at `address` until it answers (bounded from above, generously).
bool Answers(const std::string& address) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (RunKaltoBinary({"-q", "--udp", address, "--retry-interval", "100", "--retries", "0", "ping"}).code == 0)
            return true;
    }
    return false;
}

TEST(SimulatorProgram, LoadsUtf8FilesAndKeepsItsAddressToItself) {
    const std::string address = NextLoopbackAddress() + ":5001";
    const std::string plus = WriteTemp("sim_plus.json",
                                       R"([{"LFCode": 2001, "Name": "Gruyère AOP 1€", "UnitPrice": 2890, "WeightUnit": 4}])");
    const std::string messages = WriteTemp(
        "sim_messages.json", R"([{"Number": 2, "MsgText": "À consommer avant le…"}, {"Number": 3, "MsgText": "Crème"}])");
    const std::string sales = WriteTemp("sim_sales.json",
                                        R"([{"LFCode": 2001, "Name": "Smørrebrød", "UnitPrice": 28.90, "TotalPrice": 5.78,
                                                              "Weight": 0.2, "WeightUnit": 4, "SaleTime": "20240315093000"}])");
    KaltoProcess first({"--udp", address, "--load-plus", plus, "--sales", sales, "--messages", messages}, {}, "",
                       SimulatorBinary());
    ASSERT_TRUE(Answers(address));

    BinaryRun r = RunKaltoBinary({"-q", "--udp", address, "plu", "pull"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"Name\":\"Gruyère AOP 1€\""), std::string::npos) << r.out;  // not GruyÃ¨re
    r = RunKaltoBinary({"-q", "--udp", address, "sales", "pull"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"Name\":\"Smørrebrød\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"SaleTime\":\"2024-03-15 09:30\""), std::string::npos) << r.out;
    r = RunKaltoBinary({"-q", "--udp", address, "messages", "pull"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Crème"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("À consommer avant le…"), std::string::npos) << r.out;  // cp1252 0x85, on every system

    // A second simulator on the same address does not start, and the first keeps its traffic.
    const BinaryRun second = KaltoProcess({"--udp", address}, {}, "", SimulatorBinary()).Wait();
    EXPECT_EQ(second.code, 1);
    EXPECT_NE(second.err.find("cannot listen on udp " + address), std::string::npos) << second.err;
    EXPECT_TRUE(Answers(address));

    first.Signal(SIGINT);
    EXPECT_EQ(first.Wait().code, 0);
}

// A character the scale's code page lacks is refused with its name, never stored as '?'.
TEST(SimulatorProgram, RefusesFilesHoldingCharactersTheScaleCannotStore) {
    const std::string plus = WriteTemp("sim_plus_omega.json", R"([{"LFCode": 1, "Name": "Ω-Käse"}])");
    const std::string sales = WriteTemp("sim_sales_omega.json",
                                        R"([{"LFCode": 1, "Name": "Ω-Käse", "SaleTime": "20240315093000"}])");
    const struct {
        std::vector<std::string> args;
        int code;
    } cases[] = {{{"--load-plus", plus}, 1}, {{"--sales", sales}, 2}, {{"--messages", plus}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // The port after the file is one that does not exist: a simulator that took the file
        // ends there instead of serving.
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--udp", "127.0.0.1:0"});
        const BinaryRun r = KaltoProcess(args, {}, "", SimulatorBinary()).Wait();
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find("holds \"Ω\", which the scale's code page (cp1252) lacks"), std::string::npos) << r.err;
    }
}

TEST(SimulatorProgram, RefusesPortsThatDoNotExistAndHelpsOnStdout) {
    // 0 and 65536 lie just outside the range. 70000 would turn into the valid port 4464 if it were
    // cut to 16 bits, 12ab starts with a number, and the empty text leaves an address that ends in
    // its colon.
    for (const std::string port : {"0", "65536", "70000", "12ab", ""}) {
        SCOPED_TRACE(port);
        const BinaryRun r = KaltoProcess({"--udp", "127.0.0.1:" + port}, {}, "", SimulatorBinary()).Wait();
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("the port from 1 to 65535"), std::string::npos) << r.err;
    }
    const BinaryRun help = KaltoProcess({"--help"}, {}, "", SimulatorBinary()).Wait();
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: kalto-sim"), std::string::npos);
    // Help that was asked for is no error: code 0, and nothing on standard error.
    EXPECT_EQ(help.err, "");
}

}  // namespace
}  // namespace kalto::test
