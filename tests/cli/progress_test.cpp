/*
 * Checks the text Progress writes while work runs, using a clock the tests move by hand, so rates
 * and times come out the same on every run. A Progress gets a string stream, a style and the
 * clock; Begin names the work, Update reports the count after the clock has moved, and End writes
 * the closing line. Output in the Lines style is compared line by line. Terminal output is one
 * string in which a carriage return starts each redraw, so those tests count or split at that
 * character. Durations are checked on their own, without a clock.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/run_cli.hpp"
#include "tools/kalto/progress.hpp"

namespace kalto::cli {
namespace {

struct FakeClock {
    int64_t now = 1000;
    // The returned function holds a pointer to this object, so the clock must outlive the Progress
    // that reads it and must not be moved or copied in its place. The tests declare the clock
    // first, which destroys it last.
    std::function<int64_t()> Fn() {
        return [this] { return now; };
    }
};

const Noun Items{"item", "items"};
const Noun Sales{"sale", "sales"};

TEST(Progress, LinesModeWritesAtTheIntervalWithRateAndTimeLeft) {
    FakeClock clock;
    std::ostringstream err;
    Progress p(err, ProgressStyle::Lines, clock.Fn());
    // Set before Begin. At 200 ms an item, 5000 ms pass at item 25 and again at item 50. The time
    // left is the rest over the rate: 75 / 5 = 15 s, then 50 / 5 = 10 s.
    p.lineIntervalMs = 5000;
    p.Begin("push items", 100, Items);
    for (int i = 1; i <= 50; ++i) {
        clock.now += 200;  // 5 items a second
        p.Update(i);
    }
    p.End(true);
    const auto lines = test::Lines(err.str());
    // 10 s of work: a line at 5 s and at 10 s, then the closing one.
    ASSERT_EQ(lines.size(), 3u) << err.str();
    EXPECT_EQ(lines[0], "push items: 25/100 items (25%), 5.0 items/s, 0:15 left");
    EXPECT_EQ(lines[1], "push items: 50/100 items (50%), 5.0 items/s, 0:10 left");
    EXPECT_EQ(lines[2], "push items: 50/100 items (50%) in 0:10, done");
}

TEST(Progress, UnknownTotalShowsACountAndTheRateWithItsUnit) {
    FakeClock clock;
    std::ostringstream err;
    Progress p(err, ProgressStyle::Lines, clock.Fn());
    // A total of 0 means the total is unknown, so the lines carry no percentage and no time left.
    // The interval is left at its default, which must let 2 s pass without a line and give one at
    // 5 s: 100 sales in 5 s is 20 a second.
    p.Begin("pull sales", 0, Sales);
    clock.now += 2000;
    p.Update(40);
    p.Update(41);  // within the interval: no line
    clock.now += 3000;
    p.Update(100, 0);
    p.End(true);
    const auto lines = test::Lines(err.str());
    ASSERT_EQ(lines.size(), 2u) << err.str();
    EXPECT_EQ(lines[0], "pull sales: 100 sales, 20 sales/s");
    EXPECT_EQ(lines[1], "pull sales: 100 sales in 0:05, done");
}

TEST(Progress, InstantWorkShowsNoRateAndCountsInTheSingular) {
    FakeClock clock;
    std::ostringstream err;
    Progress p(err, ProgressStyle::Lines, clock.Fn());
    // With an interval of 0 even an update after 30 ms gets its line; with a longer one only the
    // closing line would appear and the missing rate would go untested.
    p.lineIntervalMs = 0;
    p.Begin("push items", 1, Items);
    clock.now += 30;
    p.Update(1);
    p.End(true);
    const auto lines = test::Lines(err.str());
    ASSERT_EQ(lines.size(), 2u) << err.str();
    EXPECT_EQ(lines[0], "push items: 1/1 item (100%)");  // no "0.0/s", no "? left"
    EXPECT_EQ(lines[1], "push items: 1/1 item (100%) in 0:00, done");
}

TEST(Progress, WorkThatStopsSaysSoOnItsLastLine) {
    FakeClock clock;
    std::ostringstream lines, tty;
    Progress plain(lines, ProgressStyle::Lines, clock.Fn());
    // The last argument gives the terminal's width, so the result does not depend on the console
    // the tests run in.
    Progress bar(tty, ProgressStyle::Terminal, clock.Fn(), [] { return 80; });
    for (Progress* p : {&plain, &bar}) p->Begin("pull items", 0, Items);
    clock.now += 2000;
    for (Progress* p : {&plain, &bar}) {
        p->Update(2272);
        p->End(false);
    }
    EXPECT_EQ(test::Lines(lines.str()).back(), "pull items: 2272 items in 0:02, stopped");
    const std::string text = tty.str();
    const auto last = text.rfind("\rpull items: 2272 items in 0:02, stopped");
    ASSERT_NE(last, std::string::npos) << text;
    // The text searched for is 40 characters with its carriage return, so last + 40 is the first
    // place after it. From there only spaces may come before the final newline.
    EXPECT_EQ(text.find_first_not_of(' ', last + 40), text.size() - 1) << text;  // spaces over the longer line, then the end
    EXPECT_EQ(text.back(), '\n');
}

TEST(Progress, TerminalRedrawsInPlaceAndQuietWritesNothing) {
    FakeClock clock;
    std::ostringstream tty, quiet;
    Progress bar(tty, ProgressStyle::Terminal, clock.Fn(), [] { return 80; });
    Progress none(quiet, ProgressStyle::Quiet, clock.Fn());
    for (Progress* p : {&bar, &none}) p->Begin("push", 10, Items);
    for (int i = 1; i <= 10; ++i) {
        clock.now += 150;
        bar.Update(i);
        none.Update(i);
    }
    bar.End(true);
    none.End(true);
    const std::string text = tty.str();
    EXPECT_EQ(quiet.str(), "");
    // Updates 150 ms apart must each redraw, and Begin must draw nothing, or the count would not
    // be 11.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 11);  // ten redraws and the last
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // The bar has 30 cells, so 5 of 10 fills 15 of them.
    EXPECT_NE(text.find("[###############...............] 5/10 items"), std::string::npos) << text;
    EXPECT_NE(text.find("[##############################] 10/10 items (100%)"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;  // no escape sequence any console could show as text
}

// A shorter line drawn over a longer one clears what the longer one left, with spaces.
TEST(Progress, AShorterRedrawCoversTheLongerLineBeforeIt) {
    FakeClock clock;
    std::ostringstream tty;
    Progress bar(tty, ProgressStyle::Terminal, clock.Fn(), [] { return 80; });
    bar.Begin("pull items", 0, Items);
    clock.now += 2000;
    bar.Update(123456);  // "123456 items, 61728.0 items/s"
    clock.now += 200000;
    bar.Update(123457);  // a slower rate: a shorter text
    bar.End(true);
    std::vector<std::string> pieces;
    std::istringstream in(tty.str());
    // The output starts with a carriage return, so the first piece is empty and is dropped. That
    // makes pieces[0] the first redraw and pieces[1] the shorter one, padded to at least the same
    // length.
    for (std::string piece; std::getline(in, piece, '\r');)
        if (!piece.empty()) pieces.push_back(piece);
    ASSERT_GE(pieces.size(), 2u) << tty.str();
    EXPECT_GE(pieces[1].size(), pieces[0].size()) << "[" << pieces[0] << "] then [" << pieces[1] << "]";
    EXPECT_EQ(pieces[1].back(), ' ') << pieces[1];
}

// Every redraw stays within the terminal's width, one column short (a full line wraps on some
// terminals), also with a long label and long counts; a narrow terminal drops the bar.
TEST(Progress, TheBarFitsTheTerminal) {
    for (const int columns : {80, 60, 40}) {
        SCOPED_TRACE(columns);
        FakeClock clock;
        std::ostringstream tty;
        Progress bar(tty, ProgressStyle::Terminal, clock.Fn(), [columns] { return columns; });
        bar.Begin("verify messages on the scale", 1234567, Noun{"nutrition record", "nutrition records"});
        for (int i = 1; i <= 20; ++i) {
            clock.now += 1000;
            bar.Update(i * 1000);
        }
        bar.End(false);
        std::istringstream lines(tty.str());
        std::size_t drawn = 0;
        for (std::string piece; std::getline(lines, piece, '\r');) {
            if (piece.empty()) continue;
            // The closing line ends in a newline, which takes no column, so it is cut off before
            // measuring.
            const std::string shown = piece.substr(0, piece.find('\n'));
            EXPECT_LE(shown.size(), static_cast<std::size_t>(columns - 1)) << shown;
            ++drawn;
        }
        // Twenty updates and the closing line; without this count the width check would also pass
        // if nothing were drawn.
        EXPECT_EQ(drawn, 21u);
    }
}

TEST(Progress, DurationsReadAsClockTimes) {
    // Hours appear from 3600 s on, and a negative time reads as zero. 100000 s is 27 h (97200 s),
    // 46 min (2760 s) and 40 s.
    const std::pair<int64_t, const char*> cases[] = {{0, "0:00"},         {59, "0:59"},        {61, "1:01"},
                                                     {3600, "1:00:00"},   {1800 + 7, "30:07"}, {-5, "0:00"},
                                                     {100000, "27:46:40"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(Progress::FormatDuration(seconds), text) << seconds;
}

}  // namespace
}  // namespace kalto::cli
