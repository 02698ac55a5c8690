// The Wireshark dissector (tools/wireshark/kaltodrv.lua) is Lua and keeps its own copy of the
// protocol's numbers in three tables, cmd, arg and wire. These tests read them from the script
// and hold them against the C++ names of codec/, so that a number changed on one side only, a
// name the script uses but does not define, or a command the script does not know shows here.
// (The tshark tests check the decoding itself on captures of real sessions.)
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture/frame_meaning.hpp"
#include "codec/frame_layout.hpp"
#include "codec/hotkey_layout.hpp"
#include "codec/message_image.hpp"
#include "codec/message_wire_layout.hpp"
#include "codec/nutrition_wire_layout.hpp"
#include "codec/plu_wire_layout.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/sale_wire_layout.hpp"
#include "codec/status_block_layout.hpp"
#include "codec/text_fields.hpp"
#include "tshark_run.hpp"

namespace kalto::test {
namespace {

using Numbers = std::map<std::string, long>;

// A file that cannot be opened gives an empty string, not an error; the fixture's SetUp turns that
// into a failure or a skip. Binary mode hands the bytes over as stored, so line ends are not
// translated.
std::string Script() {
    std::ifstream in(DissectorPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The body of "local NAME = {" up to the "}" that starts a line.
std::string TableBody(const std::string& script, const std::string& name) {
    // The newline in front ties the match to the start of a line, so an indented local of the same
    // name is passed over. The declaration must keep this exact spacing to be found.
    const std::string opening = "\nlocal " + name + " = {";
    const std::size_t from = script.find(opening);
    // A missing table looks the same as an empty one here. Compared through Differences, it lists
    // each source name as "script none", so the loss still shows.
    if (from == std::string::npos) return "";
    // Indented closing braces do not end the body, only one in the first column does. Without such
    // a brace the rest of the script is taken.
    const std::size_t to = script.find("\n}", from);
    return script.substr(from + opening.size(), to == std::string::npos ? std::string::npos : to - from - opening.size());
}

// Every "name = number" of a table body (comments dropped).
Numbers NumbersOf(const std::string& body) {
    Numbers numbers;
    std::istringstream lines(body);
    std::string line;
    // The hexadecimal form stands first because alternatives are tried in order: with decimal
    // first, 0x1F would match as 0. Names are lower case, and values are plain unsigned numbers,
    // not expressions.
    const std::regex entry(R"(([a-z_][a-z0-9_]*)\s*=\s*(0x[0-9A-Fa-f]+|[0-9]+))");
    while (std::getline(lines, line)) {
        // On a line without "--" find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find("--"));
        // Iterating finds several entries on one line. If a name comes twice, the later number
        // replaces the earlier one.
        for (std::sregex_iterator it(line.begin(), line.end(), entry), end; it != end; ++it) {
            // Base 0 lets stol go by the prefix, so 0x10 is stored as 16 and 16 as 16, and both
            // notations compare equal with the sources.
            numbers[(*it)[1]] = std::stol((*it)[2], nullptr, 0);
        }
    }
    return numbers;
}

// The bytes of a Lua string literal "local NAME = "..."" (decimal escapes only).
std::vector<uint8_t> StringOf(const std::string& script, const std::string& name) {
    const std::regex literal("\nlocal " + name + " = \"([^\"]*)\"");
    std::smatch m;
    // A missing literal gives no bytes, which then differs from any payload that is not empty.
    if (!std::regex_search(script, m, literal)) return {};
    std::vector<uint8_t> bytes;
    const std::string text = m[1];
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes.push_back(static_cast<uint8_t>(text[i]));
            continue;
        }
        std::size_t digits = 0;
        int value = 0;
        // Lua takes at most three digits for a decimal escape. In "\0011" the loop reads 0, 0 and
        // 1, giving byte 1, and the last "1" follows as the character 0x31; without the limit the
        // result would be the single byte 11. Advancing i here keeps the digits from being read
        // again as plain characters by the outer loop.
        while (digits < 3 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            value = value * 10 + (text[++i] - '0');
            ++digits;
        }
        // Lua refuses a decimal escape above 255, so the cast loses nothing from a script that
        // loads.
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// What differs between the script's table and the sources' names: "name: script N, sources M".
std::vector<std::string> Differences(const Numbers& script, const Numbers& sources) {
    // Works over the union of both key sets, so a name present on one side only is reported too.
    // With a = 5 in the script and a = 6 in the sources the entry is "a: script 5, sources 6";
    // were a absent from the script, it would read "a: script none, sources 6". Equal tables give
    // an empty vector, and the set puts the entries in name order.
    std::vector<std::string> out;
    const auto shown = [](const Numbers& n, const std::string& k) { return n.count(k) ? std::to_string(n.at(k)) : "none"; };
    std::set<std::string> names;
    for (const auto& [k, v] : script) names.insert(k);
    for (const auto& [k, v] : sources) names.insert(k);
    for (const std::string& k : names) {
        if (shown(script, k) != shown(sources, k))
            out.push_back(k + ": script " + shown(script, k) + ", sources " + shown(sources, k));
    }
    return out;
}

// Each test gets a fresh fixture and so reads the script anew; the tests share no state.
class DissectorVocabulary : public ::testing::Test {
protected:
    void SetUp() override {
        script = Script();
#ifdef _WIN32
        if (script.empty()) GTEST_SKIP() << "the source tree is not readable from here: " << DissectorPath();
#endif
        // A fatal failure here keeps the test body from running. That matters because an empty
        // script would satisfy the checks that only walk over matches: no uses means no missing
        // names, and no display names equal no table entries.
        ASSERT_FALSE(script.empty()) << DissectorPath();
    }
    std::string script;
};

TEST_F(DissectorVocabulary, CommandsAndArgumentsAreTheSourcesOnes) {
    // The keys are the script's spellings and the values come from the C++ constants, so no number
    // is repeated here. A new entry in the script's table needs its line here as well, or it is
    // reported with "sources none".
    const Numbers commands{
        {"hotkey_page", protocol::CmdHotkeyPage},
        {"plu_cluster", protocol::CmdPluCluster},
        {"memory", protocol::CmdMemory},
        {"nutrition_table", protocol::CmdNutritionTable},
        {"message_write", protocol::CmdMessageWrite},
        {"message_record", protocol::CmdMessageRecord},
        {"message_presence_block", protocol::CmdMessagePresenceBlock},
        {"message_continuation", protocol::CmdMessageContinuation},
        {"plu_nutrition_clear", protocol::CmdPluNutritionClear},
        {"plu_nutrition", protocol::CmdPluNutrition},
        {"sale_closing", protocol::CmdSaleClosing},
        {"sale_block", protocol::CmdSaleBlock},
    };
    const Numbers arguments{
        {"login", protocol::ArgLogin},
        {"logout", protocol::ArgLogout},
        {"block_read", protocol::ArgBlockRead},
        {"memory_clear", protocol::ArgMemoryClear},
        {"message_presence_prepare", protocol::ArgMessagePresencePrepare},
        {"sale_count", protocol::ArgSaleCount},
    };
    // Comparing with an empty vector, not testing for emptiness, makes a failure print the
    // differing entries themselves.
    EXPECT_EQ(Differences(NumbersOf(TableBody(script, "cmd")), commands), std::vector<std::string>{});
    EXPECT_EQ(Differences(NumbersOf(TableBody(script, "arg")), arguments), std::vector<std::string>{});
}

TEST_F(DissectorVocabulary, LayoutNumbersAreTheSourcesOnes) {
    // The login offsets in the sources count from the start of the frame, the script's from the
    // start of the payload. A frame offset of FramePayloadOffset + 4 therefore has to appear as 4
    // in the script.
    constexpr auto InPayload = [](std::size_t frameOffset) { return static_cast<long>(frameOffset - FramePayloadOffset); };
    const Numbers layout{
        {"plu_area", pluwire::PluArea},
        {"hotkey_area", hotkeywire::Area},
        {"status_area", statusblock::Area},
        {"status_block", statusblock::Block},
        {"capacity_marker_offset", statusblock::CapacityMarkerOffset},
        {"capacity_marker", statusblock::CapacityMarker},
        {"capacity_offset", statusblock::CapacityOffset},
        {"weight_mark_offset", statusblock::MarkOffset},
        {"weight_field_offset", statusblock::WeightFieldOffset},
        {"weight_field_size", statusblock::WeightFieldSize},
        {"plu_record_size", pluwire::RecordSize},
        {"plu_records_per_block", pluwire::RecordsPerBlock},
        {"plu_name_size", pluwire::NameSize},
        {"plu_number_offset", pluwire::NumberOffset},
        {"plu_department_offset", pluwire::DepartmentOffset},
        {"plu_barcode_offset", pluwire::BarCodeOffset},
        {"plu_price_offset", pluwire::PriceOffset},
        {"plu_unit_offset", pluwire::UnitOffset},
        {"plu_shelf_time_offset", pluwire::ShelfTimeOffset},
        {"plu_message_offset", pluwire::MessageLowOffset},
        {"plu_tare_offset", pluwire::TareOffset},
        {"plu_code_offset", pluwire::CodeOffset},
        {"empty_slot", EmptySlotMark},
        {"hotkey_first_block", hotkeywire::FirstBlock},
        {"hotkey_pages", hotkeywire::PagesKept},
        {"keys_per_page", hotkeywire::KeysPerPage},
        {"key_bytes", hotkeywire::KeyBytes},
        {"sale_record_size", salewire::RecordSize},
        {"sales_per_block", salewire::RecordsPerBlock},
        {"sale_user_offset", salewire::UserOffset},
        {"sale_plu_offset", salewire::PluOffset},
        {"sale_unit_price_offset", salewire::UnitPriceOffset},
        {"sale_total_offset", salewire::TotalPriceOffset},
        {"sale_unit_clerk_offset", salewire::UnitClerkOffset},
        {"sale_weight_offset", salewire::WeightOffset},
        {"sale_time_offset", salewire::SaleTimeOffset},
        {"sale_rebate_offset", salewire::RebateOffset},
        {"sale_online_time_offset", salewire::OnlineTimeOffset},
        {"sale_quantity_offset", salewire::QuantityOffset},
        {"sale_name_offset", salewire::NameOffset},
        {"sale_name_size", salewire::NameSize},
        {"sale_count_offset", salewire::CountOffset},
        {"message_text_offset", MessageTextOffset},
        {"long_first_frame_offset", messagewire::LongHeaderFirstFrameOffset},
        {"no_text_mark_size", messagewire::NoTextMarkSize},
        {"presence_block_size", messagewire::PresenceBlockSize},
        {"nutrient_count", nutritionwire::NutrientCount},
        {"nutrient_entry_size", nutritionwire::EntrySize},
        {"nutrient_name_offset", nutritionwire::EntryNameOffset},
        {"nutrient_name_size", nutritionwire::NameSize},
        {"nutrient_unit_offset", nutritionwire::EntryUnitOffset},
        {"nutrition_record_size", nutritionwire::RecordSize},
        {"nutrition_records", nutritionwire::RecordsPerCluster},
        {"login_code_size", LoginCodeSize},
        {"login_clock_offset", InPayload(LoginClockOffset)},
        {"login_speed_offset", InPayload(LoginSpeedOffset)},
        {"login_scale_type_offset", InPayload(LoginScaleTypeOffset)},
    };
    EXPECT_EQ(Differences(NumbersOf(TableBody(script, "wire")), layout), std::vector<std::string>{});
    // Brings the payload constants to the type StringOf returns, so the comparison covers length
    // as well as content.
    const auto bytes = [](const auto& payload) { return std::vector<uint8_t>(payload.begin(), payload.end()); };
    EXPECT_EQ(StringOf(script, "plu_clear"), bytes(protocol::PluClearPayload));
    EXPECT_EQ(StringOf(script, "message_clear"), bytes(protocol::MessageClearPayload));
}

// A name the script uses but its table lacks is nil in Lua: arithmetic on it fails at run time,
// and a comparison with it is silently false.
TEST_F(DissectorVocabulary, EveryNameTheScriptUsesIsInItsTable) {
    // The loop variable is a std::string, not a const char*, so that the pattern below can be
    // joined with +.
    for (const std::string table : {"cmd", "arg", "wire"}) {
        const Numbers defined = NumbersOf(TableBody(script, table));
        std::set<std::string> missing;
        // The character before the table name may not be a lower-case letter or an underscore, so
        // "subcmd.x" does not count as a use of cmd. The whole text is searched, comments
        // included: a name mentioned there must be defined too.
        const std::regex use("[^a-z_]" + table + R"(\.([a-z_][a-z0-9_]*))");
        for (std::sregex_iterator it(script.begin(), script.end(), use), end; it != end; ++it) {
            if (!defined.count((*it)[1])) missing.insert((*it)[1]);
        }
        if (table == "wire") {
            // The script also passes wire names as strings, as in at("name"), which the dotted
            // pattern cannot see. The raw string needs its own delimiter because the pattern
            // contains a parenthesis followed by a quote, which would end a plain one.
            const std::regex offset(R"re(at\("([a-z_0-9]+)"\))re");
            for (std::sregex_iterator it(script.begin(), script.end(), offset), end; it != end; ++it) {
                if (!defined.count((*it)[1])) missing.insert((*it)[1]);
            }
        }
        EXPECT_TRUE(missing.empty()) << table << " lacks " << ::testing::PrintToString(missing);
    }
}

// The names Wireshark shows for commands and session arguments are the capture summary's.
TEST_F(DissectorVocabulary, CommandNamesAreTheSummarysOnes) {
    const Numbers commands = NumbersOf(TableBody(script, "cmd"));
    const Numbers arguments = NumbersOf(TableBody(script, "arg"));
    // Finds entries of the form [cmd.name] = "text" anywhere in the script. Names with digits do
    // not match, and leaving one out makes the counts at the end of the test disagree.
    const std::regex named(R"re(\[(cmd|arg)\.([a-z_]+)\]\s*=\s*"([^"]*)")re");
    std::set<std::string> namedCommands;
    int argumentNames = 0;
    for (std::sregex_iterator it(script.begin(), script.end(), named), end; it != end; ++it) {
        const std::string table = (*it)[1], name = (*it)[2], shown = (*it)[3];
        if (table == "arg") {
            ++argumentNames;
            // Has to come before the lookup below, since at() throws on an unknown name.
            ASSERT_TRUE(arguments.count(name)) << name;
            // Session arguments are named as arguments of the memory command, so the pair of both
            // is what CommandName gets.
            EXPECT_EQ(shown, CommandName(protocol::CmdMemory, static_cast<uint16_t>(arguments.at(name))));
            continue;
        }
        // Done before the memory command is skipped, so that it still counts as named.
        namedCommands.insert(name);
        ASSERT_TRUE(commands.count(name)) << name;
        if (commands.at(name) == protocol::CmdMemory) continue;  // the summary names its argument instead
        EXPECT_EQ(shown, CommandName(static_cast<uint8_t>(commands.at(name)), 0)) << name;
    }
    // Each name found was checked to be in its table, so equal sizes mean that no entry lacks a
    // display name. Commands are gathered in a set and may be named more than once; arguments are
    // counted at each match, so a second name for one fails.
    EXPECT_EQ(namedCommands.size(), commands.size());
    EXPECT_EQ(argumentNames, static_cast<int>(arguments.size()));
}

}  // namespace
}  // namespace kalto::test
