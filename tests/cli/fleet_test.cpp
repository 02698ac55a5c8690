// Many scales at once: one link per scale, a result table, a non-zero exit when any failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"
#include "tools/kalto/sample_sales.hpp"

namespace kalto::test {
namespace {

// Starts a group of simulated scales, writes their addresses into a scales file and runs fleet
// commands on that file through RunCli. Each test then compares the exit code and the printed text
// with what the simulators or the written files hold. The order of sims is the order of the lines
// in the file, so sims[i] belongs to the table row after the header at 1 + i. The runs expect exit
// code 0 when all scales succeed, 7 when one of them fails and 3 when an input file is refused
// before contact.
struct Fleet {
    std::vector<std::unique_ptr<SimScale>> sims;
    std::string path;
    Fleet(std::size_t count, const std::string& name) {
        path = testing::TempDir() + name;
        std::ofstream f(path);
        f << "# " << count << " scales\n";
        for (std::size_t i = 0; i < count; ++i) {
            // Each simulator has to be running before its line is written, because the port is
            // asked of the live object. The unique_ptr keeps it at one address while the vector
            // grows.
            sims.push_back(std::make_unique<SimScale>());
            f << "udp:" << sims.back()->Address() << ":" << sims.back()->Port() << "   # scale " << i << "\n";
        }
    }
};

// The answering scales' replies must come within the interval on a loaded machine too (16
// simulators and 16 links in one process, under wine as well); the silent scale costs two.
constexpr const char* FleetInterval = "500";

TEST(CliFleet, PingReportsEveryScaleAndTheSilentOne) {
    Fleet fleet(16, "fleet_ping.txt");
    fleet.sims[7]->scale.faults.silent = true;
    // With one retry the silent scale is sent its login twice, so its received count is 2 just
    // like that of an answering scale, which gets a login and a logout.
    const CliRun r = RunCli(
        {"-q", "--retry-interval", FleetInterval, "--retries", "1", "fleet", "ping", "--scales", fleet.path});
    EXPECT_EQ(r.code, 7) << r.err;
    const auto lines = Lines(r.out);
    // An assertion that stops the test, since the loop below indexes up to lines[16].
    ASSERT_EQ(lines.size(), 18u) << r.out;  // header, 16 scales, summary
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string& line = lines[1 + i];
        SCOPED_TRACE(line);
        EXPECT_NE(line.find(fleet.sims[i]->Address()), std::string::npos);  // in file order
        EXPECT_NE(line.find(i == 7 ? "FAILED" : "ok"), std::string::npos);
        if (i == 7) EXPECT_NE(line.find("no answer"), std::string::npos);
        // Each answering scale saw exactly its own login and logout.
        EXPECT_EQ(fleet.sims[i]->ReceivedCount(), i == 7 ? 2u : 2u);
    }
    EXPECT_EQ(lines.back(), "15 of 16 scales succeeded");
    // The table with its summary goes to standard output, while the count of failures goes to
    // standard error, even under -q.
    EXPECT_NE(r.err.find("1 of 16 scales failed"), std::string::npos);
}

TEST(CliFleet, ACaptureGoesToOneFileAScale) {
    Fleet fleet(3, "fleet_capture.txt");
    const std::string capture = testing::TempDir() + "fleet_capture.pcapng";
    // Captures left by an earlier run are removed first; otherwise the summaries below could read
    // an old file and pass.
    for (int n = 1; n <= 3; ++n)
        std::remove((testing::TempDir() + "fleet_capture-" + std::to_string(n) + ".pcapng").c_str());
    const CliRun r = RunCli(
        {"-q", "--retry-interval", FleetInterval, "--capture", capture, "fleet", "ping", "--scales", fleet.path});
    EXPECT_EQ(r.code, 0) << r.err;
    for (int n = 1; n <= 3; ++n) {
        const std::string file = testing::TempDir() + "fleet_capture-" + std::to_string(n) + ".pcapng";
        // Capture files are numbered from 1 in the order of the scales file, so fleet_capture-1
        // belongs to sims[0]. Finding that simulator's address and port in the summary shows that
        // the traffic went to the right file.
        const auto& sim = *fleet.sims[static_cast<std::size_t>(n - 1)];
        // Under wine the simulators listen on ports of their own: the summary is told which.
        const CliRun summary = RunCli({"capture", "summary", "--scale-port", std::to_string(sim.Port()), file});
        EXPECT_EQ(summary.code, 0) << file << ": " << summary.err;
        EXPECT_NE(summary.out.find(sim.Address() + ":" + std::to_string(sim.Port())), std::string::npos) << summary.out;
        std::remove(file.c_str());
    }
}

TEST(CliFleet, PushReachesFifteenScalesAndReportsTheSilentOne) {
    std::string items = "[\n";
    // The comma is put before every item but the first, which keeps the JSON array free of a
    // trailing one. Item 3, for example, gets LFCode 103 and UnitPrice 300.
    for (int i = 1; i <= 10; ++i)
        items += std::string(i > 1 ? ",\n" : "") + "{\"LFCode\": " + std::to_string(100 + i) + ", \"Name\": \"Item " +
                 std::to_string(i) + "\", \"UnitPrice\": " + std::to_string(100 * i) + "}";
    items += "\n]\n";
    const std::string file = WriteTemp("fleet_items.json", items);
    Fleet fleet(16, "fleet_push.txt");
    fleet.sims[11]->scale.faults.silent = true;
    const CliRun r = RunCli({"-q", "--retry-interval", FleetInterval, "--retries", "1", "fleet", "push", "--scales",
                             fleet.path, "plu", file, "--verify"});
    EXPECT_EQ(r.code, 7) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 18u) << r.out;
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(lines[1 + i]);
        EXPECT_NE(lines[1 + i].find(fleet.sims[i]->Address()), std::string::npos);
        // The silent scale fails at the login, so no item may have reached its memory, while the
        // other fifteen must still receive and verify all ten.
        if (i == 11) {
            EXPECT_NE(lines[1 + i].find("FAILED"), std::string::npos);
            EXPECT_NE(lines[1 + i].find("login: no answer"), std::string::npos);
            EXPECT_TRUE(fleet.sims[i]->scale.memory.plus.Records().empty());
        } else {
            EXPECT_NE(lines[1 + i].find("ok"), std::string::npos);
            EXPECT_NE(lines[1 + i].find("10 items, verified"), std::string::npos);
            EXPECT_EQ(fleet.sims[i]->scale.memory.plus.Records().size(), 10u);
        }
    }
    EXPECT_EQ(lines.back(), "15 of 16 scales succeeded");
}

// A fleet pull writes into the folder as the operator wrote it, with one separator before the
// file names it reports: with or without a closing separator, and on Windows with backslashes,
// forward slashes or both.
TEST(CliFleet, PullsNameTheirFilesInTheFolderAsWritten) {
    Fleet fleet(1, "fleet_paths.txt");
    cli::LoadSampleData(fleet.sims[0]->scale);
    const std::string temp = testing::TempDir();
#ifdef _WIN32
    const std::string own = "\\";
    std::string forward = temp;
    std::replace(forward.begin(), forward.end(), '\\', '/');
#else
    const std::string own = "/";
#endif
    // The folder is what the operator types and files is the expected prefix of the reported
    // names. A folder without a closing separator gets the platform's own one, even after forward
    // slashes on Windows; a folder that has one gets no second.
    const struct Case {
        std::string folder;
        std::string files;  // what each file's name starts with
    } cases[] = {
        {temp + "fleet_paths_a", temp + "fleet_paths_a" + own},
        {temp + "fleet_paths_b/", temp + "fleet_paths_b/"},
#ifdef _WIN32
        {temp + "fleet_paths_c\\", temp + "fleet_paths_c\\"},
        {forward + "fleet_paths_d", forward + "fleet_paths_d\\"},
        {forward + "fleet_paths_e\\inner", forward + "fleet_paths_e\\inner\\"},
#endif
    };
    // The scale's address with underscores in place of the colons, which Windows does not allow in
    // file names.
    const std::string one = "sales-udp_" + fleet.sims[0]->Address() + "_" + std::to_string(fleet.sims[0]->Port()) + ".csv";
    // The sample sales are loaded once and pulled without --close, so each case finds the same 36
    // records again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const CliRun r = RunCli({"--retry-interval", FleetInterval, "--no-progress", "fleet", "pull", "--scales", fleet.path,
                                 "sales", "-o", c.folder});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("36 records, " + one + "\n"), std::string::npos) << r.out;  // the table: the file's own name
        EXPECT_NE(r.err.find("wrote 36 records of 1 of 1 scales to " + c.files + "sales-all.csv"), std::string::npos) << r.err;
        // 36 records and a header line make 37; with a single scale the file for all has the same
        // length.
        EXPECT_EQ(Lines(ReadText(c.files + one)).size(), 37u);
        EXPECT_EQ(Lines(ReadText(c.files + "sales-all.csv")).size(), 37u);
    }
}

TEST(CliFleet, ABadItemsFileReachesNoScale) {
    Fleet fleet(3, "fleet_bad_items.txt");
    const std::string file = WriteTemp("fleet_bad_items.csv", "LFCode,Name\n1,A\nx,B\n");
    const CliRun r = RunCli({"-q", "fleet", "push", "--scales", fleet.path, "plu", file});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("line 3 column 1 (LFCode): not a number: \"x\""), std::string::npos) << r.err;
    for (auto& sim : fleet.sims) EXPECT_EQ(sim->ReceivedCount(), 0u);
}

TEST(CliFleet, ABadScalesFileStopsBeforeAnyScaleIsContacted) {
    Fleet fleet(2, "fleet_bad.txt");
    {
        // The inner block closes the stream, so the added line is on disk before the command reads
        // the file.
        std::ofstream f(fleet.path, std::ios::app);
        f << "udp:\n";
    }
    const CliRun r = RunCli({"-q", "fleet", "ping", "--scales", fleet.path});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
    for (auto& sim : fleet.sims) EXPECT_EQ(sim->ReceivedCount(), 0u);
}

}  // namespace
}  // namespace kalto::test
