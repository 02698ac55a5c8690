// One code page for a scale, both ways, on every system: a name pushed is the name pulled, and a
// pulled file pushes again. cp1252 unless the target names another (--codepage, a fleet line's
// codepage=), the same names the library's handle takes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "codec/plu_wire_layout.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {
namespace {

using nlohmann::json;

// Names with characters Windows-1252 holds and ISO 8859-1 does not (Œ, €, „, ‰).
const char* const WesternCsv =
    "LFCode,Name,UnitPrice\n"
    "1,Œufs bio,3.20\n"
    "2,Café €,2.10\n"
    "3,„Kren“ 5‰,1.00\n";

std::string NameBytes(SimScale& sim, std::size_t index) {
    const auto records = sim.scale.memory.plus.Records();
    const auto& r = records.at(index);
    std::string name(reinterpret_cast<const char*>(r.data()) + pluwire::NameOffset, 36);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

TEST(CliCodePage, APulledFilePushesAgainWithTheSameBytesOnTheScale) {
    SimScale first, second;
    CliRun r = RunCli(At(first.Address(), {"plu", "push", WriteTemp("cp_items.csv", WesternCsv)}, first.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(first.scale.memory.plus.Records().size(), 3u);
    EXPECT_EQ(NameBytes(first, 0),
              "\x8C"
              "ufs bio");  // Windows-1252 bytes on the wire
    EXPECT_EQ(NameBytes(first, 1), "Caf\xE9 \x80");

    for (const std::string form : {"csv", "json", "jsonl"}) {
        SCOPED_TRACE(form);
        const std::string pulled = testing::TempDir() + "cp_pulled." + form;
        r = RunCli(At(first.Address(), {"plu", "pull", "-o", pulled}, first.Port()));
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string text = ReadText(pulled);
        EXPECT_NE(text.find("Œufs bio"), std::string::npos) << text;
        EXPECT_NE(text.find("Café €"), std::string::npos) << text;
        r = RunCli(At(second.Address(), {"plu", "push", pulled, "--verify"}, second.Port()));
        EXPECT_EQ(r.code, 0) << r.err << r.out;
        EXPECT_EQ(NameBytes(second, 2), NameBytes(first, 2));
    }
}

TEST(CliCodePage, ATargetInLatin1RefusesWhatItCannotHoldAndNamesTheCharacter) {
    SimScale sim;
    const std::string file = WriteTemp("cp_latin1.csv", WesternCsv);
    CliRun r = RunCli(At(sim.Address(), {"--codepage", "latin1", "plu", "push", file}, sim.Port()));
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("line 2 column 2 (Name): \"Œufs bio\" holds \"Œ\", which the code page latin1 cannot show"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("line 3 column 2 (Name): \"Café €\" holds \"€\""), std::string::npos) << r.err;
    EXPECT_EQ(sim.ReceivedCount(), 0u);

    // Latin-1 letters go through in latin1 as the same bytes as in cp1252.
    r = RunCli(At(sim.Address(), {"--codepage", "latin1", "plu", "push", WriteTemp("cp_l1.csv", "LFCode,Name\n9,Gruyère\n")},
                  sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(NameBytes(sim, 0), "Gruy\xE8re");

    r = RunCli(At(sim.Address(), {"--codepage", "utf8", "ping"}, sim.Port()));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--codepage must be cp1252 or latin1"), std::string::npos) << r.err;
}

TEST(CliCodePage, AFleetLineNamesItsScalesCodePage) {
    SimScale western, latin;
    const std::string scales = WriteTemp("cp_scales.txt",
                                         "udp:" + western.Target() + "\nudp:" + latin.Target() + " codepage=latin1\n");
    const std::string file = WriteTemp("cp_fleet.csv", "LFCode,Name\n1,Gruyère\n");
    CliRun r = RunCli({"-q", "--retry-interval", "60", "fleet", "push", "--scales", scales, "plu", file});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // A file the latin1 scale cannot take is refused before any scale is contacted.
    r = RunCli({"-q", "--retry-interval", "60", "fleet", "push", "--scales", scales, "plu",
                WriteTemp("cp_fleet2.csv", WesternCsv)});
    EXPECT_EQ(r.code, 3) << r.err << r.out;
    EXPECT_NE(r.err.find("the code page latin1"), std::string::npos) << r.err;
    EXPECT_EQ(western.scale.memory.plus.Records().size(), 1u);
    r = RunCli({"-q", "fleet", "ping", "--scales", WriteTemp("cp_bad.txt", "udp:127.0.0.1 codepage=ebcdic\n")});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("codepage=ebcdic: give cp1252 or latin1"), std::string::npos) << r.err;
}

// A message's length counts the scale's bytes: "€" is one byte there.
TEST(CliCodePage, MessagesAreMeasuredInTheScalesBytes) {
    SimScale sim;
    const std::string text(246, 'x');
    const std::string euros = std::string(245, 'x') + "€";
    CliRun r = RunCli(
        At(sim.Address(),
           {"messages", "push",
            WriteTemp("cp_msg.json",
                      json::array({{{"Number", 1}, {"MsgText", text}}, {{"Number", 2}, {"MsgText", euros}}}).dump())},
           sim.Port()));
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
}  // namespace kalto::test
