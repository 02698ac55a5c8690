// Sales pulls that never lose or repeat a sale: a rerun leaves the day's file alone, every sale
// received is in the journal before a closing goes out, and after a skipped closing the next
// pull leaves out what was received already.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "cli/run_cli.hpp"
#include "cli/sim_target.hpp"
#include "cli/temp_file.hpp"
#include "codec/protocol_commands.hpp"
#include "platform/code_page.hpp"
#include "support/sim_fixture.hpp"
#include "sim/dispatcher.hpp"
#include "tools/kalto/sales_journal.hpp"
#include "tools/kalto/sample_sales.hpp"

#if KALTO_SALES_JOURNAL
#include <sqlite3.h>
#endif

namespace kalto::test {
namespace {

namespace fs = std::filesystem;

// Adds a sale the way a customer's purchase would, between two commands. It takes the scale's lock
// itself; handlers given to On run with that lock held and so add their sale directly.
void RingUp(sim::ScaleSim& scale, int32_t user) {
    auto hold = scale.Lock();
    sim::SimSale s;
    s.userId = user;
    s.name = "NEW " + std::to_string(user);
    scale.memory.sales.Add(s);
}

// The count is read under the lock because the simulator works on the same records while it
// answers.
std::size_t Held(sim::ScaleSim& scale) {
    auto hold = scale.Lock();
    return scale.memory.sales.records.size();
}

#if KALTO_SALES_JOURNAL
// The UserID of every sale in the journal at path, in the order written, read as another
// program would read it while kalto runs; nothing when there is no journal there.
std::optional<std::vector<int64_t>> JournalUsers(const std::string& path) {
    sqlite3* db = nullptr;
    // Opened read-only and without the flag to create, so a missing journal fails here instead of
    // leaving an empty database behind.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it has to be closed
        // as well; closing a null one does nothing.
        sqlite3_close(db);
        return std::nullopt;
    }
    // Kalto may be writing at this moment. Waiting up to 10 s for its lock keeps a passing busy
    // state from looking like a missing journal.
    sqlite3_busy_timeout(db, 10000);
    std::vector<int64_t> users;
    sqlite3_stmt* rows = nullptr;
    bool read = sqlite3_prepare_v2(db, "SELECT record FROM sales ORDER BY id", -1, &rows, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    // The text SQLite returns lasts only until the next step, so each record is parsed before the
    // loop goes on. The loop ends with SQLITE_DONE after the last row and with another code on an
    // error.
    while (read && (rc = sqlite3_step(rows)) == SQLITE_ROW)
        users.push_back(
            nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)))["UserID"].get<int64_t>());
    // The statement must be finalized before the close, or SQLite refuses to close the connection.
    // Finalizing a null statement, after a failed prepare, does nothing.
    sqlite3_finalize(rows);
    sqlite3_close(db);
    // A read that broke off gives nothing rather than a shorter list, which a test could take for
    // sales missing from the journal.
    if (!read || rc != SQLITE_DONE) return std::nullopt;
    return users;
}
#endif

// Sets an environment variable for one test and puts the earlier value back.
class EnvironmentValue {
public:
    // The earlier value is copied before Set runs, because the pointer from getenv may no longer
    // hold once the environment changes.
    EnvironmentValue(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* was = std::getenv(name_.c_str())) earlier_ = was;
        Set(value);
    }
    // Runs also when an ASSERT leaves the test early, so later tests in this process see the
    // earlier environment. A variable that was not set is removed again, since Set takes an empty
    // value as removal.
    ~EnvironmentValue() { Set(earlier_.value_or("")); }
    // A copy would put the earlier value back a second time, at the end of its own life.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    void Set(const std::string& value) {
#ifdef _WIN32
        _putenv_s(name_.c_str(), value.c_str());  // "" removes it
#else
        // Removes the variable for an empty value, to match what _putenv_s does on Windows.
        if (value.empty()) {
            unsetenv(name_.c_str());
        } else {
            setenv(name_.c_str(), value.c_str(), 1);
        }
#endif
    }
    std::string name_;
    std::optional<std::string> earlier_;
};

TEST(CliSalesJournal, ARerunOfAClosingPullNeverReplacesTheDaysFile) {
    SimScale sim;
    cli::LoadSampleData(sim.scale);
    const std::size_t count = Held(sim.scale);
    const std::string day = testing::TempDir() + "day.csv";
    // A file left by an earlier run would make the first pull refuse, as the second one below
    // must.
    fs::remove(day);
    CliRun r = RunCli(At(sim, {"sales", "pull", "-o", day, "--close"}));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string written = ReadText(day);
    // One line for each sale and one for the CSV header.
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
    // The lock is taken only after the last RunCli. The scale needs it to answer, so holding it
    // across a command would leave the command waiting.
    auto hold = sim.scale.Lock();
    EXPECT_EQ(sim.scale.memory.sales.closings, 1) << "nothing to close the second time";
}

TEST(CliSalesJournal, AfterASkippedClosingTheNextPullLeavesOutWhatWasReceived) {
#if !KALTO_SALES_JOURNAL
    // GTEST_SKIP returns from the test. The rest is still compiled in such a build, which works
    // because it uses no SQLite call directly.
    GTEST_SKIP() << "this build keeps no sales journal";
#endif
    // A journal of this test's own, whatever ran before it in this process.
    const std::string own = testing::TempDir() + "skipped-closing.db";
    fs::remove(own);
    // The object needs a name: an unnamed one would be destroyed at the end of this line and the
    // variable put back before the first pull.
    const EnvironmentValue journalHere("KALTO_SALES_JOURNAL", own);
    SimScale sim;
    for (int32_t u = 1; u <= 3; ++u) RingUp(sim.scale, u);
    // A sale rung up between the pull and the count before the closing.
    int32_t counts = 0;
    sim.scale.On(14, 128, [&counts](sim::ScaleSim& scale, const sim::Request&) -> std::optional<sim::Reply> {
        // Only the second request adds the sale. The second pull's requests carry the counter past
        // 2, so it finds the same 4 sales and can close.
        if (++counts == 2) {
            sim::SimSale s;
            s.userId = 4;
            scale.memory.sales.Add(s);  // the scale's lock is held while it answers
        }
        // Returning nothing lets the scale give its usual answer, which now counts 4 sales where
        // the pull received 3.
        return std::nullopt;
    });
    const std::string first = testing::TempDir() + "first.jsonl";
    const std::string second = testing::TempDir() + "second.jsonl";
    fs::remove(first);
    fs::remove(second);
    CliRun r = RunCli(At(sim, {"sales", "pull", "-o", first, "--close"}));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("the scale holds 4 sales now, 3 were received: not closed"), std::string::npos) << r.err;
    // The skipped closing does not undo the pull: its 3 sales are in the file, and all 4 are still
    // on the scale.
    EXPECT_EQ(Lines(ReadText(first)).size(), 3u);
    EXPECT_EQ(Held(sim.scale), 4u);

    r = RunCli(At(sim, {"sales", "pull", "-o", second, "--close"}));
    ASSERT_EQ(r.code, 0) << r.err;
    // The journal tells the second pull that sales 1 to 3 were received before. It writes only
    // sale 4, and 3 earlier plus 1 new equal the 4 held, so this closing goes out.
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
        // Each entry names its scale in the form used for a target, so one journal can serve
        // several scales.
        EXPECT_EQ(entry["Scale"], "udp:" + sim.Address() + ":" + std::to_string(sim.Port()));
    }
    // A date after every sale gives an empty list and code 0; a word that is not a date, below, is
    // a usage error with code 2.
    r = RunCli(At(sim, {"sales", "journal", "--since", "2999-01-01"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Lines(r.out).empty()) << r.out;
    r = RunCli(At(sim, {"sales", "journal", "--since", "yesterday"}));
    EXPECT_EQ(r.code, 2) << r.err;
}

TEST(CliSalesJournal, TheJournalIsAppendOnly) {
#if KALTO_SALES_JOURNAL
    SimScale sim;
    // The pull needs at least one sale, or the statements below would find no rows to refuse.
    RingUp(sim.scale, 1);
    const std::string journal = testing::TempDir() + "own-journal.db";
    fs::remove(journal);
    ASSERT_EQ(RunCli(At(sim, {"sales", "pull", "--journal", journal})).code, 0);
    sqlite3* db = nullptr;
    // A plain SQLite connection, as another program would open it. The refusal and its message
    // therefore come from the database itself and not from kalto's own code.
    ASSERT_EQ(sqlite3_open(journal.c_str(), &db), SQLITE_OK);
    for (const char* sql : {"DELETE FROM sales", "UPDATE sales SET record = '{}'", "DELETE FROM pulls"}) {
        EXPECT_NE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        EXPECT_STREQ(sqlite3_errmsg(db), "the sales journal is append-only") << sql;
    }
    sqlite3_close(db);
    const CliRun r = RunCli(At(sim, {"sales", "journal", "--journal", journal}));
    ASSERT_EQ(r.code, 0) << r.err;
    // The sale is still there after the refused statements.
    EXPECT_EQ(Lines(r.out).size(), 1u);
#else
    GTEST_SKIP() << "this build keeps no sales journal";
#endif
}

TEST(CliSalesJournal, EverySaleIsInTheJournalBeforeTheClosingGoesOut) {
#if KALTO_SALES_JOURNAL
    // One scale, and a fleet whose scales pull on threads of their own into one journal.
    for (const std::size_t scales : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(std::to_string(scales) + " scales");
        const std::string tag = std::to_string(scales);
        const std::string journal = testing::TempDir() + "before-closing-" + tag + ".db";
        fs::remove(journal);
        std::vector<std::unique_ptr<SimScale>> sims;
        // What the journal held when each scale's closing arrived (the scale's lock held).
        std::vector<std::optional<std::vector<int64_t>>> atClosing(scales);
        std::ofstream list(testing::TempDir() + "before-closing-" + tag + ".txt");
        for (std::size_t i = 0; i < scales; ++i) {
            sims.push_back(std::make_unique<SimScale>());
            // A reference to the simulator itself, which the unique_ptr keeps in place when the
            // vector of scales grows.
            sim::ScaleSim& scale = sims.back()->scale;
            // 5 sales: the last block half full.
            for (int32_t u = 1; u <= 5; ++u) RingUp(scale, static_cast<int32_t>(100 * (i + 1)) + u);
            // The vector has its full size before the loop, so this address stays valid. The
            // handler copies the pointer and the path, as both loop variables would be gone when
            // it runs, and each scale writes only to its own element.
            auto* seen = &atClosing[i];
            scale.On(protocol::CmdSaleClosing, sim::AnyArgument,
                     [seen, journal](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
                         *seen = JournalUsers(journal);
                         return std::nullopt;  // then the scale closes as always
                     });
            list << "udp:" << sims.back()->Address() << ":" << sims.back()->Port() << "\n";
        }
        // Closing writes out the buffered targets; the fleet command opens this file by name
        // straight after.
        list.close();
        const std::string out = testing::TempDir() + "before-closing-" + tag;
        // A single scale is reached through At. The fleet takes its targets from the list, so its
        // waits and retries are given here.
        const CliRun r = scales == 1
                             ? RunCli(At(*sims[0], {"sales", "pull", "-o", out + ".csv", "--close", "--journal", journal}))
                             : RunCli({"-q", "--retry-interval", "500", "--retries", "1", "fleet", "pull", "--scales",
                                       testing::TempDir() + "before-closing-" + tag + ".txt", "sales", "-o", out, "--close",
                                       "--journal", journal});
        ASSERT_EQ(r.code, 0) << r.err;
        std::size_t total = 0;
        for (std::size_t i = 0; i < scales; ++i) {
            auto hold = sims[i]->scale.Lock();
            const auto& sales = sims[i]->scale.memory.sales;
            EXPECT_EQ(sales.closings, 1);
            EXPECT_TRUE(sales.records.empty());
            // Also empty when no closing reached the scale, because the handler is the only place
            // that fills it. It must be checked before the value is used below.
            ASSERT_TRUE(atClosing[i].has_value()) << "the journal could not be read when scale " << i << " closed";
            // Every sale the scale's ledger holds was in the journal, in the scale's order,
            // before its closing came.
            std::vector<int64_t> own;
            // A shared journal may already hold sales of other scales at this point. The user
            // number tells them apart: 203 / 100 is 2, the scale with index 1.
            for (const int64_t user : *atClosing[i]) {
                if (user / 100 == static_cast<int64_t>(i + 1)) own.push_back(user);
            }
            // The closing empties records, while the ledger still counts every sale the scale
            // recorded, so it gives the number to expect. The sizes must match before the loop
            // compares by position.
            ASSERT_EQ(own.size(), sales.ledger.size());
            for (std::size_t k = 0; k < own.size(); ++k) EXPECT_EQ(own[k], static_cast<int64_t>(100 * (i + 1) + k + 1));
            total += sales.ledger.size();
        }
        const auto after = JournalUsers(journal);
        ASSERT_TRUE(after.has_value());
        // 5 sales for one scale, 15 for three. A sale journaled again around the closing would
        // make the count higher.
        EXPECT_EQ(after->size(), total) << "each sale once";
    }
#else
    GTEST_SKIP() << "this build keeps no sales journal";
#endif
}

TEST(CliSalesJournal, AFleetRunAgainAfterFailuresJournalsEverySaleOnce) {
#if KALTO_SALES_JOURNAL
    // Scale 0 answers; scale 1 rings up a sale between the pull and the count before its closing
    // (the closing is skipped); scale 2 is silent the first time.
    std::vector<std::unique_ptr<SimScale>> sims;
    const std::string scalesFile = testing::TempDir() + "rerun-scales.txt";
    {
        // The inner block ends the stream's life and so writes the list to disk before the first
        // pull reads it.
        std::ofstream list(scalesFile);
        for (int32_t i = 0; i < 3; ++i) {
            sims.push_back(std::make_unique<SimScale>());
            for (int32_t u = 1; u <= 3; ++u) RingUp(sims.back()->scale, 100 * (i + 1) + u);
            list << "udp:" << sims.back()->Address() << ":" << sims.back()->Port() << "\n";
        }
    }
    int32_t counts = 0;
    sims[1]->scale.On(protocol::CmdMemory, 128,
                      [&counts](sim::ScaleSim& scale, const sim::Request&) -> std::optional<sim::Reply> {
                          // As in the test with one scale, the sale arrives at the second request,
                          // and no further one is added during the rerun.
                          if (++counts == 2) {
                              sim::SimSale s;
                              s.userId = 204;
                              scale.memory.sales.Add(s);
                          }
                          return std::nullopt;
                      });
    sims[2]->scale.faults.silent = true;
    const std::string journal = testing::TempDir() + "rerun.db";
    const std::string folder = testing::TempDir() + "rerun-out";
    fs::remove(journal);
    fs::remove_all(folder);
    // Kept in a variable so that the rerun uses exactly the same arguments, with the same folder
    // and journal and without --force.
    const std::vector<std::string> pull = {"-q",      "--retry-interval", "500",      "--retries", "1",  "fleet",
                                           "pull",    "--scales",         scalesFile, "sales",     "-o", folder,
                                           "--close", "--journal",        journal};
    CliRun r = RunCli(pull);
    EXPECT_NE(r.code, 0) << r.err;
    {
        // The inner block gives the lock back before the next RunCli, which needs scale 1 to
        // answer. The fourth sale, 204, was not received yet and must not be lost.
        auto hold = sims[1]->scale.Lock();
        EXPECT_EQ(sims[1]->scale.memory.sales.records.size(), 4u) << "not closed";
    }
    {
        auto hold = sims[2]->scale.Lock();
        // Changed under the lock, since the simulator's own thread reads this setting.
        sims[2]->scale.faults.silent = false;
    }
    r = RunCli(pull);
    EXPECT_EQ(r.code, 0) << r.err;

    std::size_t ledger = 0;
    for (auto& sim : sims) {
        auto hold = sim->scale.Lock();
        EXPECT_TRUE(sim->scale.memory.sales.records.empty());
        // Exactly one closing each: scale 0 closed in the first run and must not be closed again,
        // scales 1 and 2 close in the second.
        EXPECT_EQ(sim->scale.memory.sales.closings, 1);
        ledger += sim->scale.memory.sales.ledger.size();
    }
    r = RunCli({"sales", "journal", "--journal", journal});
    ASSERT_EQ(r.code, 0) << r.err;
    // A multiset keeps duplicates, which a set would hide, and it ignores the order in which the
    // scales' sales reached the journal.
    std::multiset<int64_t> received;
    for (const std::string& line : Lines(r.out)) received.insert(nlohmann::json::parse(line)["UserID"].get<int64_t>());
    const std::multiset<int64_t> expected = {101, 102, 103, 201, 202, 203, 204, 301, 302, 303};
    EXPECT_EQ(received, expected) << r.out;
    // The ledgers add up to 3 + 4 + 3 = 10 sales.
    EXPECT_EQ(received.size(), ledger) << "every sale the scales ever recorded, once";
#else
    GTEST_SKIP() << "this build keeps no sales journal";
#endif
}

TEST(CliSalesJournal, TheJournalIsKeptInTheUsersDataFolder) {
#if KALTO_SALES_JOURNAL
    SimScale sim;
    RingUp(sim.scale, 7);
    const std::string data = testing::TempDir() + "user-data";
    // The folder is gone before the pull, so the pull has to create it along with the kalto folder
    // inside.
    fs::remove_all(data);
    // An empty value removes the variable, so a journal named in the tester's own environment
    // cannot take the place of the data folder.
    const EnvironmentValue noJournal("KALTO_SALES_JOURNAL", "");
#ifdef _WIN32
    const EnvironmentValue local("LOCALAPPDATA", data);
    const std::string expected = data + "\\kalto\\sales-journal.db";
#else
    const EnvironmentValue local("XDG_DATA_HOME", data);
    const std::string expected = data + "/kalto/sales-journal.db";
#endif
    // Checked before the pull, and with ASSERT, so that a wrong path ends the test before a sale
    // is written to some other journal.
    ASSERT_EQ(cli::SalesJournal::PathFor(""), expected);
    const CliRun pulled = RunCli(At(sim, {"sales", "pull", "-o", testing::TempDir() + "user-data.csv"}));
    ASSERT_EQ(pulled.code, 0) << pulled.err;
    const auto users = JournalUsers(expected);
    ASSERT_TRUE(users.has_value()) << expected;
    EXPECT_EQ(*users, std::vector<int64_t>{7});
    // Neither a scale nor --journal is given: the reading command must find the same default path
    // as the pull.
    const CliRun read = RunCli({"sales", "journal"});
    ASSERT_EQ(read.code, 0) << read.err;
    ASSERT_EQ(Lines(read.out).size(), 1u) << read.out;
    EXPECT_EQ(nlohmann::json::parse(Lines(read.out)[0])["UserID"], 7);
#else
    GTEST_SKIP() << "this build keeps no sales journal";
#endif
}

TEST(CliSalesJournal, AJournalNamedInTheSystemsCodePageIsMadeUnderThatName) {
#if KALTO_SALES_JOURNAL
    // The name as a person types it: the ANSI code page on Windows, bytes on Linux.
    const std::string accented = Utf8ToAnsi("j\xc3\xbcrnal");
    // A question mark stands in for a letter the code page lacks, and the test cannot name its
    // file then.
    if (accented.find('?') != std::string::npos) GTEST_SKIP() << "the system's code page has no \u00fc";
    SimScale sim;
    RingUp(sim.scale, 9);
    const std::string journal = testing::TempDir() + accented + ".db";
    std::remove(journal.c_str());
    const CliRun r = RunCli(At(sim, {"sales", "pull", "-o", testing::TempDir() + "accented.csv", "--journal", journal}));
    ASSERT_EQ(r.code, 0) << r.err;
    // Opening by the same narrow name shows that the file was made under it; a journal made under
    // a differently decoded name would not be found here.
    EXPECT_TRUE(std::ifstream(journal).good()) << "no file of that name";
    const CliRun read = RunCli({"sales", "journal", "--journal", journal});
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(Lines(read.out).size(), 1u) << read.out;
#else
    GTEST_SKIP() << "this build keeps no sales journal";
#endif
}

}  // namespace
}  // namespace kalto::test
