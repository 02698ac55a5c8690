#include <gtest/gtest.h>

#include <sstream>

#include "cli/run_cli.hpp"
#include "tools/kalto/progress.hpp"

namespace kalto::cli {
namespace {

struct FakeClock {
    int64_t now = 1000;
    std::function<int64_t()> Fn() {
        return [this] { return now; };
    }
};

TEST(Progress, LinesModeWritesAtTheIntervalWithRateAndTimeLeft) {
    FakeClock clock;
    std::ostringstream err;
    Progress p(err, ProgressStyle::Lines, clock.Fn());
    p.lineIntervalMs = 5000;
    p.Begin("pull items", 100, "blocks");
    for (int i = 1; i <= 50; ++i) {
        clock.now += 200;  // 5 blocks a second
        p.Update(i);
    }
    p.End(true);
    const auto lines = test::Lines(err.str());
    // 10 s of work: a line at 5 s and at 10 s, then the closing one.
    ASSERT_EQ(lines.size(), 3u) << err.str();
    EXPECT_EQ(lines[0], "pull items: 25/100 blocks (25%), 5.0/s, 0:15 left");
    EXPECT_EQ(lines[1], "pull items: 50/100 blocks (50%), 5.0/s, 0:10 left");
    EXPECT_EQ(lines[2], "pull items: 50/100 blocks (50%), 5.0/s, 0:10 left, done");
}

TEST(Progress, UnknownTotalShowsACountAndTheRate) {
    FakeClock clock;
    std::ostringstream err;
    Progress p(err, ProgressStyle::Lines, clock.Fn());
    p.Begin("pull sales", 0, "records");
    clock.now += 2000;
    p.Update(40);
    p.Update(41);  // within the interval: no line
    clock.now += 3000;
    p.Update(100, 0);
    p.End(true);
    const auto lines = test::Lines(err.str());
    ASSERT_EQ(lines.size(), 2u) << err.str();
    EXPECT_EQ(lines[0], "pull sales: 100 records, 20.0/s");
    EXPECT_EQ(lines[1], "pull sales: 100 records, 20.0/s, done");
}

TEST(Progress, TerminalRedrawsInPlaceAndQuietWritesNothing) {
    FakeClock clock;
    std::ostringstream tty, quiet;
    Progress bar(tty, ProgressStyle::Terminal, clock.Fn());
    Progress none(quiet, ProgressStyle::Quiet, clock.Fn());
    for (Progress* p : {&bar, &none}) p->Begin("push", 10, "blocks");
    for (int i = 1; i <= 10; ++i) {
        clock.now += 150;
        bar.Update(i);
        none.Update(i);
    }
    bar.End(true);
    none.End(true);
    const std::string text = tty.str();
    EXPECT_EQ(quiet.str(), "");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 11);  // ten redraws and the last
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_NE(text.find("[###############...............] 5/10 blocks"), std::string::npos) << text;
    EXPECT_NE(text.find("[##############################] 10/10 blocks (100%)"), std::string::npos) << text;
}

TEST(Progress, DurationsReadAsClockTimes) {
    const std::pair<int64_t, const char*> cases[] = {{0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {3600, "1:00:00"},
                                                     {1800 + 7, "30:07"}, {-5, "0:00"}, {100000, "27:46:40"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(Progress::FormatDuration(seconds), text) << seconds;
}

}  // namespace
}  // namespace kalto::cli
