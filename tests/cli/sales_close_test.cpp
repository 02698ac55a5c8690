// kalto's sales pull with closing leaves the closing to the library's pull: the sales are written
// inside the last sale's callback, so an output that cannot be written stops the pull there and
// the scale is never told to drop them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "codec/protocol_commands.hpp"
#include "support/sim_fixture.hpp"
#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/push_kinds.hpp"
#include "tools/kalto/sales_pull.hpp"
#include "tools/kalto/sample_sales.hpp"

namespace kalto {
namespace {

namespace fs = std::filesystem;

struct Pulled {
    int closings = 0;
    std::size_t held = 0;
    int64_t received = 0;
    std::string text;
    std::string failure;
};

// One pull with closing into `path` (empty: `out`, stdout's place), on a scale with the sample
// sales; during the pull `meanwhile` runs once, as the scale answers the first sales block.
Pulled PullWithClosing(std::ostream& out, const std::string& path = "", const std::function<void()>& meanwhile = {}) {
    test::SimScale sim;
    cli::LoadSampleData(sim.scale);
    bool ran = false;
    sim.scale.On(protocol::CmdSaleBlock, sim::AnyArgument,
                 [&](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
                     if (meanwhile && !ran) meanwhile();
                     ran = true;
                     return std::nullopt;  // the scale answers as it always does
                 });
    cli::SessionOptions options;
    options.target = cli::ParseTarget("udp:" + sim.Address() + ":" + std::to_string(sim.Port()));
    options.retryCount = 1;
    options.retryInterval = 300;
    cli::ScaleClient session(options);
    session.Open();
    cli::RecordOutput output(path, out, cli::DataFormat::JsonLines, cli::SaleShape(session.GetSettings()));
    cli::SalesPull pull(nullptr, true);
    Pulled result;
    try {
        pull.Into(session, output, nullptr);
        output.Finish();
        result.text = pull.CloseIfAsked(session);
    } catch (const cli::CliError& e) {
        result.failure = e.what();
    }
    session.Close();
    auto hold = sim.scale.Lock();
    result.closings = sim.scale.memory.sales.closings;
    result.held = sim.scale.memory.sales.records.size();
    result.received = pull.Received();
    return result;
}

TEST(CliSalesClose, TheSalesAreWrittenBeforeTheLibrarysClosing) {
    std::ostringstream out;
    const Pulled p = PullWithClosing(out);
    EXPECT_EQ(p.failure, "");
    EXPECT_EQ(p.closings, 1);
    EXPECT_EQ(p.held, 0u);
    ASSERT_GT(p.received, 0);
    EXPECT_EQ(p.text, "closed: the scale dropped its " + std::to_string(p.received) + " sales");
    // Every sale is in the output, one line each.
    const std::string text = out.str();
    EXPECT_EQ(static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')), p.received) << text;
}

TEST(CliSalesClose, AnOutputThatCannotBeWrittenStopsThePullBeforeTheClosing) {
    // Written record by record: the first write fails.
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);  // every write fails, as a closed pipe does
    const Pulled toStdout = PullWithClosing(broken);
    EXPECT_NE(toStdout.failure.find("cannot write the output"), std::string::npos) << toStdout.failure;
    EXPECT_EQ(toStdout.closings, 0) << "no closing after sales that were not written";
    EXPECT_GT(toStdout.held, 0u);

    // A file put in place once complete: while the pull runs a folder takes the file's name, so
    // the finished file cannot replace it. That is found before the library's closing.
    const fs::path folder = fs::path(testing::TempDir()) / "kalto_close_commit";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "sales.jsonl";
    std::ostringstream unused;
    const Pulled toFile = PullWithClosing(unused, target.string(), [&] { fs::create_directories(target / "in_the_way"); });
    EXPECT_FALSE(toFile.failure.empty());
    EXPECT_EQ(toFile.closings, 0) << "no closing after a file that is not in place";
    EXPECT_GT(toFile.held, 0u);
    EXPECT_TRUE(fs::is_directory(target));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace kalto
