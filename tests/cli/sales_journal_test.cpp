// Sales pulls that never lose or repeat a sale: a rerun leaves the day's file alone, every sale
// received is in the journal before a closing goes out, and after a skipped closing the next
// pull leaves out what was received already.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/run_cli.hpp"
#include "cli/sim_target.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"
#include "tools/kalto/sample_sales.hpp"

#if KALTO_SALES_JOURNAL
#include <sqlite3.h>
#endif

namespace kalto::test {
namespace {

namespace fs = std::filesystem;

void RingUp(sim::ScaleSim& scale, int32_t user) {
    auto hold = scale.Lock();
    sim::SimSale s;
    s.userId = user;
    s.name = "NEW " + std::to_string(user);
    scale.memory.sales.Add(s);
}

std::size_t Held(sim::ScaleSim& scale) {
    auto hold = scale.Lock();
    return scale.memory.sales.records.size();
}

TEST(CliSalesJournal, ARerunOfAClosingPullNeverReplacesTheDaysFile) {
    SimScale sim;
    cli::LoadSampleData(sim.scale);
    const std::size_t count = Held(sim.scale);
    const std::string day = testing::TempDir() + "day.csv";
    fs::remove(day);
    CliRun r = RunCli(At(sim, {"sales", "pull", "-o", day, "--close"}));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string written = ReadText(day);
    ASSERT_EQ(Lines(written).size(), count + 1);
    EXPECT_EQ(Held(sim.scale), 0u);

    // Up and Enter, or the cron job firing twice: refused before the scale is asked.
    sim.scale.ClearReceived();
    r = RunCli(At(sim, {"sales", "pull", "-o", day, "--close"}));
    EXPECT_EQ(r.code, 8) << r.err;
    EXPECT_NE(r.err.find(day + " holds " + std::to_string(count) + " records: not replaced"), std::string::npos) << r.err;
    EXPECT_EQ(sim.scale.ReceivedCount(), 0u);
    EXPECT_EQ(ReadText(day), written);

    // With --force, a scale that holds nothing writes nothing either.
    r = RunCli(At(sim, {"sales", "pull", "-o", day, "--close", "--force"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("no sales on the scale"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(day), written);
    auto hold = sim.scale.Lock();
    EXPECT_EQ(sim.scale.memory.sales.closings, 1) << "nothing to close the second time";
}

TEST(CliSalesJournal, AfterASkippedClosingTheNextPullLeavesOutWhatWasReceived) {
#if !KALTO_SALES_JOURNAL
    GTEST_SKIP() << "this build keeps no sales journal";
#endif
    SimScale sim;
    for (int32_t u = 1; u <= 3; ++u) RingUp(sim.scale, u);
    // A sale rung up between the pull and the count before the closing.
    int32_t counts = 0;
    sim.scale.On(14, 128, [&counts](sim::ScaleSim& scale, const sim::Request&) -> std::optional<sim::Reply> {
        if (++counts == 2) {
            sim::SimSale s;
            s.userId = 4;
            scale.memory.sales.Add(s);  // the scale's lock is held while it answers
        }
        return std::nullopt;
    });
    const std::string first = testing::TempDir() + "first.jsonl";
    const std::string second = testing::TempDir() + "second.jsonl";
    fs::remove(first);
    fs::remove(second);
    CliRun r = RunCli(At(sim, {"sales", "pull", "-o", first, "--close"}));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("the scale holds 4 sales now, 3 were received: not closed"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(ReadText(first)).size(), 3u);
    EXPECT_EQ(Held(sim.scale), 4u);

    r = RunCli(At(sim, {"sales", "pull", "-o", second, "--close"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("3 sales received by an earlier pull whose closing was skipped"), std::string::npos) << r.err;
    const auto rows = Lines(ReadText(second));
    ASSERT_EQ(rows.size(), 1u) << "only the new sale";
    EXPECT_EQ(nlohmann::json::parse(rows[0])["UserID"], 4);
    EXPECT_EQ(Held(sim.scale), 0u) << "closed: the scale held exactly the sales received";

    // The journal has each sale once, in the order received.
    r = RunCli(At(sim, {"sales", "journal"}));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto journal = Lines(r.out);
    ASSERT_EQ(journal.size(), 4u) << r.out;
    for (int32_t u = 1; u <= 4; ++u) {
        const auto entry = nlohmann::json::parse(journal[static_cast<std::size_t>(u - 1)]);
        EXPECT_EQ(entry["UserID"], u);
        EXPECT_EQ(entry["Scale"], "udp:" + sim.Address() + ":" + std::to_string(sim.Port()));
    }
    r = RunCli(At(sim, {"sales", "journal", "--since", "2999-01-01"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Lines(r.out).empty()) << r.out;
    r = RunCli(At(sim, {"sales", "journal", "--since", "yesterday"}));
    EXPECT_EQ(r.code, 2) << r.err;
}

TEST(CliSalesJournal, TheJournalIsAppendOnly) {
#if KALTO_SALES_JOURNAL
    SimScale sim;
    RingUp(sim.scale, 1);
    const std::string journal = testing::TempDir() + "own-journal.db";
    fs::remove(journal);
    ASSERT_EQ(RunCli(At(sim, {"sales", "pull", "--journal", journal})).code, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(journal.c_str(), &db), SQLITE_OK);
    for (const char* sql : {"DELETE FROM sales", "UPDATE sales SET record = '{}'", "DELETE FROM pulls"}) {
        EXPECT_NE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        EXPECT_STREQ(sqlite3_errmsg(db), "the sales journal is append-only") << sql;
    }
    sqlite3_close(db);
    const CliRun r = RunCli(At(sim, {"sales", "journal", "--journal", journal}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u);
#else
    GTEST_SKIP() << "this build keeps no sales journal";
#endif
}

}  // namespace
}  // namespace kalto::test
