// The tables of item, hotkey, message and nutrition limits that kaltoOptionsInfo publishes are the
// ones a push keeps: every field's edge is taken and one step past it is refused, naming the
// field, with nothing sent.
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "handle_support.hpp"
#include "kaltodrv.hpp"

namespace kalto {
namespace {

using test::Collected;
using test::LastMessage;
using test::OpenScale;
using Json = nlohmann::json;

using HandleLimits = OpenScale;

// Empty options are asked for, so the tables come back as they stand under the default settings,
// the same ones the fixture's pushes are held against. A missing "limits" is recorded as a failure
// without leaving the function, since ASSERT cannot be used where a value is returned; the caller
// then gets an empty object.
Json PublishedLimits() {
    const Json info = Json::parse(kaltodrv::Scale::optionsInfo(""));
    EXPECT_TRUE(info.contains("limits")) << info.dump();
    return info.value("limits", Json::object());
}

// A value of `steps` steps of the field's decimals (defaults: two price decimals, weight unit 0
// counts whole units).
Json InSteps(const Json& field, int64_t steps) {
    const std::string kind = field["kind"];
    // A "price" row is taken at two decimals without being asked, a "decimal" row brings its own
    // count, and other kinds count whole steps. So 12345 steps are 123.45 for a price, and 1500
    // steps are 1.5 for a decimal row with three decimals.
    const int decimals = kind == "price" ? 2 : kind == "decimal" ? field["decimals"].get<int>() : 0;
    // Whole steps stay an integer in the JSON: 7 is dumped as 7 and not as 7.0.
    if (decimals == 0) return steps;
    return static_cast<double>(steps) / std::pow(10.0, decimals);
}

// The fallbacks given to value() are chosen so that an absent entry fails its check instead of
// throwing: no "bytes" reads as 0, which is not above 0, and a row with neither "min" nor "max"
// reads as 1 to 0, which is no range.
TEST(HandleLimitsInfo, EveryItemFieldIsListedOnceWithItsKindAndEdges) {
    const Json limits = PublishedLimits();
    ASSERT_TRUE(limits["items"].is_array());
    std::set<std::string> keys;
    for (const Json& f : limits["items"]) {
        const std::string key = f.value("key", "");
        // insert() reports false in second when the key is already in the set, which is how a
        // field listed twice shows; the set comparison further down could not tell, as a set drops
        // duplicates.
        EXPECT_TRUE(keys.insert(key).second) << key << " twice";
        const std::string kind = f.value("kind", "");
        if (kind == "text" || kind == "code") {
            EXPECT_GT(f.value("bytes", 0), 0) << key;
        } else if (kind != "truth") {
            EXPECT_LE(f.value("min", 1), f.value("max", 0)) << key;
        }
    }
    // The fields of docs/FILES.md's item, no more and no fewer.
    const std::set<std::string> expected = {"LFCode",      "Name",      "Recomdays", "Code",       "UnitPrice",
                                            "WeightUnit",  "QtyUnit",   "Tare",      "Ice",        "PackageWeight",
                                            "PackageType", "Tolerance", "Deptment",  "BarCode",    "IsLock",
                                            "ShlefTime",   "Message1",  "Message2",  "MultiLabel", "Rebate",
                                            "HotKey",      "Reserved",  "Reserved1", "Reserved2",  "Account"};
    // Equality of the sets works both ways: a published field that is not expected fails as much
    // as an expected one that is not published. A field added to the table has to be added to the
    // list above too.
    EXPECT_EQ(keys, expected);
    EXPECT_LT(limits.value("itemNameBytesWithRecomdays", 0), 36);
    EXPECT_EQ(limits.value("itemMessage1MaxWithMessage2", 0), 255);
}

// Each field is tried alone on a small valid item. It is set to its largest value and must be
// taken, then the same item is pushed with that one field a step outside its range and must be
// refused. Text and code fields have one such value, a byte too long; numeric fields have two,
// above the maximum and below the minimum.
TEST_F(HandleLimits, APushTakesEachPublishedEdgeAndRefusesOneStepBeyond) {
    const Json limits = PublishedLimits();
    int checked = 0;
    for (const Json& f : limits["items"]) {
        const std::string key = f["key"];
        const std::string kind = f["kind"];
        // A row without "use" reads as an empty string and is tested; any other text there takes
        // the field out of the loop.
        const std::string use = f.value("use", "");
        // Message2 is narrowed to 0 by the default settings (no [Default] Use Message2); the
        // fields that are not sent have no edge a push could show.
        if (use != "" || key == "Message2" || kind == "truth") continue;
        SCOPED_TRACE(key);
        // When the field under test is LFCode or Name itself, the assignment below replaces the
        // value given here, so the item still holds each key once.
        Json item = {{"LFCode", 7}, {"Name", "Edge"}};
        std::vector<Json> beyond;
        if (kind == "text" || kind == "code") {
            const auto bytes = f["bytes"].get<std::size_t>();
            // The fill characters are one byte each, so the string's length is its size in bytes.
            // Codes are filled with digits, so that a refusal of the longer one comes from its
            // length and not from a letter in it.
            item[key] = kind == "code" ? std::string(bytes, '9') : std::string(bytes, 'x');
            beyond.push_back(kind == "code" ? std::string(bytes + 1, '9') : std::string(bytes + 1, 'x'));
        } else {
            const auto min = f["min"].get<int64_t>();
            const auto max = f["max"].get<int64_t>();
            // The edges are published in steps and pushed as values. For a price, a maximum of
            // 5000 steps would go out as 50.00 and the step beyond it as 50.01.
            item[key] = InSteps(f, max);
            beyond.push_back(InSteps(f, max + 1));
            // With a minimum of 0 this is a negative value, -0.01 for a price and -1 for a field
            // of whole numbers.
            beyond.push_back(InSteps(f, min - 1));
        }
        const std::string taken = Json::array({item}).dump();
        EXPECT_EQ(kaltoScaleItemsPush(scale, taken.c_str()), 1) << taken << ": " << LastMessage(scale);
        // The accepted push has sent frames of its own; they are dropped here so that the zero
        // count below speaks of the refused pushes alone.
        sim.scale.ClearReceived();
        for (const Json& value : beyond) {
            // A copy of the item just taken, with one field changed: whatever is refused now is
            // refused because of that field.
            Json refused = item;
            refused[key] = value;
            const std::string text = Json::array({refused}).dump();
            EXPECT_EQ(kaltoScaleItemsPush(scale, text.c_str()), KALTO_ERR_BAD_ARGUMENT) << text;
            // The brackets make the match exact. "(Reserved)" is not found in a message about
            // "(Reserved1)", which a search for the bare key would accept.
            EXPECT_NE(LastMessage(scale).find("(" + key + ")"), std::string::npos) << LastMessage(scale);
            EXPECT_EQ(sim.ReceivedCount(), 0u) << text;
        }
        ++checked;
    }
    // Guards the test against passing without work: if the skip condition above came to match most
    // rows, the loop would check next to nothing and still report no failure.
    EXPECT_GE(checked, 15) << "the table's sent fields with edges";
}

// Both fields of a hotkey record go through the same steps: the minimum and the maximum are each
// pushed and taken, then the values just outside are refused. Unlike the item test, the lower edge
// itself is pushed as well.
TEST_F(HandleLimits, AHotkeysPushTakesThePublishedEdgesAndRefusesOneStepBeyond) {
    const Json hotkeys = PublishedLimits()["hotkeys"];
    // Stops the test if a field is added or lost, so that the record built below, with its two
    // keys, stays a complete one.
    ASSERT_EQ(hotkeys.size(), 2u);
    for (const Json& f : hotkeys) {
        const std::string key = f["key"];
        SCOPED_TRACE(key);
        EXPECT_TRUE(f.value("required", false));
        for (const int64_t edge : {f["min"].get<int64_t>(), f["max"].get<int64_t>()}) {
            // The record is valid as it stands, and the field under test is then overwritten, so
            // the other one cannot be the cause of a refusal.
            Json record = {{"Key", 1}, {"PLU", 5}};
            record[key] = edge;
            const std::string text = Json::array({record}).dump();
            EXPECT_EQ(kaltoScaleHotkeysPush(scale, text.c_str()), 1) << text << ": " << LastMessage(scale);
        }
        // Drops the frames of the two accepted pushes; the count at the end of the round then has
        // to be 0 for both refused ones together.
        sim.scale.ClearReceived();
        for (const int64_t beyond : {f["min"].get<int64_t>() - 1, f["max"].get<int64_t>() + 1}) {
            Json record = {{"Key", 1}, {"PLU", 5}};
            record[key] = beyond;
            const std::string text = Json::array({record}).dump();
            EXPECT_EQ(kaltoScaleHotkeysPush(scale, text.c_str()), KALTO_ERR_BAD_ARGUMENT) << text;
            EXPECT_NE(LastMessage(scale).find("(" + key + ")"), std::string::npos) << LastMessage(scale);
        }
        EXPECT_EQ(sim.ReceivedCount(), 0u);
    }
}

// The field of a published table named key.
Json FieldOf(const Json& table, const std::string& key) {
    // The first row with the key is returned as a copy, so the result may outlive the table passed
    // in. An unknown key marks the test as failed but does not stop it: the caller gets an empty
    // object, from which value() reads its fallbacks.
    for (const Json& f : table) {
        if (f.value("key", "") == key) return f;
    }
    ADD_FAILURE() << "no field " << key << " in " << table.dump();
    return Json::object();
}

// A text of n bytes with `breaks` line breaks (each two bytes) spread over it, from letters only.
std::string Lines(std::size_t n, std::size_t breaks) {
    std::string text(n, 'm');
    // Each break replaces two letters, so the length stays n. Lines(10, 2) puts breaks at bytes 3
    // and 6: three letters, a break, one letter, a break, two letters. The text must have at least
    // 3 * breaks + 3 bytes; with fewer it would end in a break or grow, and replace() throws once
    // the position is past the end.
    for (std::size_t b = 1; b <= breaks; ++b) text.replace(b * 3, 2, "\r\n");
    return text;
}

// Unlike the item fields, which are compared as a set, these keys are collected in a vector, so
// their order within each table is checked too. The table's name is put in front, as LFCode and
// Name also occur among the item fields.
TEST(HandleLimitsInfo, MessageAndNutritionTablesAreListedWithTheirEdges) {
    const Json limits = PublishedLimits();
    std::vector<std::string> keys;
    for (const char* table : {"messages", "nutrients", "nutrition"}) {
        ASSERT_TRUE(limits[table].is_array()) << table;
        for (const Json& f : limits[table]) keys.push_back(std::string(table) + "." + f.value("key", ""));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"messages.Number", "messages.MsgText", "nutrients.Name", "nutrients.iUnit",
                                              "nutrition.LFCode", "nutrition.GroupTitle", "nutrition.isPrint",
                                              "nutrition.percent", "nutrition.value"}));
    const Json text = FieldOf(limits["messages"], "MsgText");
    EXPECT_EQ(text.value("kind", ""), "message");
    EXPECT_TRUE(text.value("required", false));
    // A message has two pairs of limits: many bytes with few line breaks, or many line breaks with
    // fewer bytes. Both comparisons are strict, because the push test below needs texts that fit
    // one pair and not the other.
    EXPECT_GT(text.value("bytes", 0), limits.value("messageTextBytesWithSecondTable", 0));
    EXPECT_GT(text.value("lineBreaks", 0), limits.value("messageLineBreaksForSecondTable", 0));
    // The three lists run in parallel, one element for each nutrient of the scale's table, so all
    // must publish the same length as that table.
    for (const char* list : {"isPrint", "percent", "value"})
        EXPECT_EQ(FieldOf(limits["nutrition"], list).value("elements", 0), limits.value("nutrientsPerTable", 0)) << list;
    EXPECT_EQ(FieldOf(limits["nutrition"], "value").value("kind", ""), "amount");
    ASSERT_TRUE(limits["nutrientValueDecimals"].is_array());
    EXPECT_FALSE(limits["nutrientValueDecimals"].empty());
    // The tables before these keep their keys.
    for (const char* kept : {"items", "hotkeys", "itemNameBytesWithRecomdays", "itemMessage1MaxWithMessage2"})
        EXPECT_TRUE(limits.contains(kept)) << kept;
}

// Covers the two-sided limit of a message text. With fewer than manyBreaks line breaks a text may
// have the full number of bytes; from manyBreaks up to breaks it may have bytesWithMany. The cases
// sit on both sides of each edge, and an accepted text must also come back unchanged except for
// trailing blanks and breaks.
TEST_F(HandleLimits, AMessagesPushTakesThePublishedEdgesAndTheTextsReadBackWhole) {
    const Json limits = PublishedLimits();
    const Json number = FieldOf(limits["messages"], "Number");
    const Json msgText = FieldOf(limits["messages"], "MsgText");
    const auto bytes = msgText["bytes"].get<std::size_t>();
    const auto breaks = msgText["lineBreaks"].get<std::size_t>();
    const auto manyBreaks = limits["messageLineBreaksForSecondTable"].get<std::size_t>();
    const auto bytesWithMany = limits["messageTextBytesWithSecondTable"].get<std::size_t>();
    struct Case {
        std::string text;
        std::string readBack;  // "" for a text that is refused
    } cases[] = {
        {std::string(bytes, 'a'), std::string(bytes, 'a')},
        {std::string(bytes, 'a') + "  ", std::string(bytes, 'a')},    // trailing blanks do not read back, nor count
        {std::string(bytes, 'a') + "\r\n", std::string(bytes, 'a')},  // nor does a last line break
        {std::string(bytes + 1, 'a'), ""},
        {" " + std::string(bytes, 'a'), ""},  // a leading blank takes a place
        {Lines(bytes, manyBreaks - 1), Lines(bytes, manyBreaks - 1)},
        {Lines(bytes, manyBreaks), ""},
        {Lines(bytesWithMany, manyBreaks), Lines(bytesWithMany, manyBreaks)},
        {Lines(bytesWithMany, breaks), Lines(bytesWithMany, breaks)},
        {Lines(bytesWithMany + 1, manyBreaks), ""},
        {Lines(bytesWithMany, breaks + 1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string push = Json::array({{{"Number", 9}, {"MsgText", c.text}}}).dump();
        // Cleared for each case, because the accepted ones before it have sent frames and a
        // refused one is checked for having sent none.
        sim.scale.ClearReceived();
        if (c.readBack.empty()) {
            EXPECT_EQ(kaltoScaleMessagesPush(scale, push.c_str()), KALTO_ERR_BAD_ARGUMENT) << c.text.size();
            EXPECT_NE(LastMessage(scale).find("(MsgText): does not fit"), std::string::npos) << LastMessage(scale);
            EXPECT_EQ(sim.ReceivedCount(), 0u);
            continue;
        }
        ASSERT_EQ(kaltoScaleMessagesPush(scale, push.c_str()), 1) << c.text.size() << ": " << LastMessage(scale);
        Collected pulled;
        // Each accepted case is written under number 9 again and replaces the one before, which is
        // why one message is expected here however many cases have run.
        ASSERT_EQ(kaltoScaleMessagesPull(scale, &Collected::Take, &pulled), 1) << LastMessage(scale);
        EXPECT_EQ(Json::parse(pulled.json[0]).value("MsgText", ""), c.readBack);
    }
    // Both edges go out (the simulated scale keeps numbers up to its capacity only, and refuses
    // the highest one itself).
    for (const char* edge : {"min", "max"}) {
        sim.scale.ClearReceived();
        const std::string push = Json::array({{{"Number", number[edge]}, {"MsgText", "x"}}}).dump();
        // Any outcome but a refused argument will do: the driver's own range check has let the
        // number through, and the answer of the simulated scale is not what is tested.
        EXPECT_NE(kaltoScaleMessagesPush(scale, push.c_str()), KALTO_ERR_BAD_ARGUMENT) << push << ": " << LastMessage(scale);
        // Has to stop the test here, as front() on an empty list is undefined.
        ASSERT_GE(sim.ReceivedCount(), 1u) << push;
        const auto frame = sim.Received().front().bytes;
        // The number is sent low byte first: 300 would be the bytes 44 and 1, and 44 + 1 * 256
        // gives 300 again.
        EXPECT_EQ(frame[1] | (frame[2] << 8), number[edge].get<int>()) << "the message number is the frame's argument";
    }
    sim.scale.ClearReceived();
    for (const int64_t beyond : {number["min"].get<int64_t>() - 1, number["max"].get<int64_t>() + 1}) {
        const std::string push = Json::array({{{"Number", beyond}, {"MsgText", "x"}}}).dump();
        EXPECT_EQ(kaltoScaleMessagesPush(scale, push.c_str()), KALTO_ERR_BAD_ARGUMENT) << push;
        EXPECT_NE(LastMessage(scale).find("(Number)"), std::string::npos) << LastMessage(scale);
    }
    EXPECT_EQ(kaltoScaleMessagesPush(scale, R"([{"Number":3}])"), KALTO_ERR_BAD_ARGUMENT) << "MsgText is required";
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

// One push carries all the edges at once: as many rows as the table holds, each with the longest
// name and the highest unit, except the first row, which takes the lowest unit.
TEST_F(HandleLimits, ANutritionTablePushTakesThePublishedEdges) {
    const Json limits = PublishedLimits();
    const auto nameBytes = FieldOf(limits["nutrients"], "Name")["bytes"].get<std::size_t>();
    const Json unit = FieldOf(limits["nutrients"], "iUnit");
    const auto most = limits["nutrientsPerTable"].get<std::size_t>();
    Json full = Json::array();
    for (std::size_t i = 0; i < most; ++i) full.push_back({{"Name", std::string(nameBytes, 'n')}, {"iUnit", unit["max"]}});
    full[0]["iUnit"] = unit["min"];
    EXPECT_EQ(kaltoScaleNutritionTablePush(scale, full.dump().c_str()), static_cast<int32_t>(most)) << LastMessage(scale);
    {
        // The simulated memory is read under its lock, and the block ends the lock before the next
        // push is made.
        auto lock = sim.scale.Lock();
        // The last row is looked at because it is the one that would be missing or cut if the
        // table were sent short.
        EXPECT_EQ(sim.scale.memory.nutrition.table[most - 1].name, std::string(nameBytes, 'n'));
        EXPECT_EQ(sim.scale.memory.nutrition.table[most - 1].unit, unit["max"].get<int>());
    }
    sim.scale.ClearReceived();
    struct Case {
        Json table;
        const char* inMessage;
    } cases[] = {
        {[&] {
             // The lambda runs on the spot and adds one row to a copy of the full table. The new
             // row is plain, so the number of rows is what gets refused.
             Json t = full;
             t.push_back({{"Name", "one more"}});
             return t;
         }(),
         "at most"},
        {Json::array({{{"Name", std::string(nameBytes + 1, 'n')}}}), "(Name)"},
        {Json::array({{{"iUnit", unit["max"].get<int64_t>() + 1}}}), "(iUnit)"},
        {Json::array({{{"iUnit", unit["min"].get<int64_t>() - 1}}}), "(iUnit)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kaltoScaleNutritionTablePush(scale, c.table.dump().c_str()), KALTO_ERR_BAD_ARGUMENT) << c.table.dump();
        EXPECT_NE(LastMessage(scale).find(c.inMessage), std::string::npos) << LastMessage(scale);
    }
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

// Each unit the table lists takes its decimals up to the published steps, and the words that go
// out are those steps; a unit it does not list takes whole numbers.
TEST_F(HandleLimits, ANutritionPushTakesThePublishedEdgesOfEachUnit) {
    const Json limits = PublishedLimits();
    const Json value = FieldOf(limits["nutrition"], "value");
    const Json percent = FieldOf(limits["nutrition"], "percent");
    const auto elements = value["elements"].get<std::size_t>();
    std::vector<std::pair<int, int>> units = {{1, 0}};  // unit 1 is listed by none of the decimals
    for (const Json& u : limits["nutrientValueDecimals"]) {
        // Unit 1 stands for the units without decimals. Were it listed, it would be in the vector
        // twice, with two different counts of decimals.
        ASSERT_NE(u["iUnit"].get<int>(), 1);
        units.emplace_back(u["iUnit"].get<int>(), u["decimals"].get<int>());
    }
    Json table = Json::array();
    // The place in this table ties the parts together: row k has the unit of units[k], and element
    // k of the pushed "value" list is read in that unit.
    for (const auto& [code, decimals] : units) table.push_back({{"Name", "n" + std::to_string(code)}, {"iUnit", code}});
    ASSERT_EQ(kaltoScaleNutritionTablePush(scale, table.dump().c_str()), static_cast<int32_t>(units.size()))
        << LastMessage(scale);
    const auto maxSteps = value["max"].get<int64_t>();
    Json values = Json::array();
    // Every value stands for the same number of steps, written in its own unit: 250 steps would be
    // 250 for a unit without decimals and 25.0 for one with a single decimal.
    for (const auto& [code, decimals] : units) values.push_back(static_cast<double>(maxSteps) / std::pow(10.0, decimals));
    const double maxPercent = percent["max"].get<double>() / std::pow(10.0, percent["decimals"].get<int>());
    // The lists need not be full: "isPrint" and "percent" have one element here, while "value" has
    // one for each unit.
    const Json item = {{"LFCode", FieldOf(limits["nutrition"], "LFCode")["max"]},
                       {"GroupTitle", std::string(FieldOf(limits["nutrition"], "GroupTitle")["bytes"].get<std::size_t>(), 't')},
                       {"isPrint", Json::array({false})},
                       {"percent", Json::array({maxPercent})},
                       {"value", values}};
    ASSERT_EQ(kaltoScaleNutritionPush(scale, Json::array({item}).dump().c_str()), 1) << LastMessage(scale);
    {
        auto lock = sim.scale.Lock();
        // at() throws when nothing is stored under this LFCode, so an item filed under another
        // number fails the test.
        const auto& stored = sim.scale.memory.nutrition.plus.at(item["LFCode"].get<int32_t>());
        EXPECT_EQ(stored.percentWords[0], percent["max"].get<int>());
        for (std::size_t k = 0; k < units.size(); ++k)
            EXPECT_EQ(stored.valueWords[k], maxSteps) << "unit " << units[k].first;
    }
    sim.scale.ClearReceived();
    for (std::size_t k = 0; k < units.size(); ++k) {
        // The size of one step in this unit: 1 without decimals, 0.1 with one. A tenth of it, 0.01
        // in the second case, lies inside the range but between two steps, and must be refused
        // rather than rounded.
        const double stepOf = std::pow(10.0, -units[k].second);
        // One step too many, a tenth of a step, one step below 0.
        for (const double v : {static_cast<double>(maxSteps + 1) * stepOf, stepOf / 10, -stepOf}) {
            Json refused = item;
            refused["value"][k] = v;
            EXPECT_EQ(kaltoScaleNutritionPush(scale, Json::array({refused}).dump().c_str()), KALTO_ERR_BAD_ARGUMENT)
                << "unit " << units[k].first << ": " << v;
            // The message counts values from 1, so the element at index 0 is named "(value1)".
            EXPECT_NE(LastMessage(scale).find("(value" + std::to_string(k + 1) + ")"), std::string::npos)
                << LastMessage(scale);
        }
    }
    for (const char* list : {"isPrint", "percent", "value"}) {
        Json refused = item;
        refused[list] = Json::array();
        // The loop runs up to and including elements, which makes the list one longer than
        // allowed. Here the message names the list as a whole, "(value)", without a number.
        for (std::size_t k = 0; k <= elements; ++k) refused[list].push_back(0);
        EXPECT_EQ(kaltoScaleNutritionPush(scale, Json::array({refused}).dump().c_str()), KALTO_ERR_BAD_ARGUMENT) << list;
        EXPECT_NE(LastMessage(scale).find(std::string("(") + list + ")"), std::string::npos) << LastMessage(scale);
    }
    Json refused = item;
    refused["percent"][0] = maxPercent + 0.01;
    EXPECT_EQ(kaltoScaleNutritionPush(scale, Json::array({refused}).dump().c_str()), KALTO_ERR_BAD_ARGUMENT);
    // Overwrites the value tried just before, so that the negative percentage is the one thing
    // wrong with the item.
    refused["percent"][0] = -0.01;
    EXPECT_EQ(kaltoScaleNutritionPush(scale, Json::array({refused}).dump().c_str()), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

}  // namespace
}  // namespace kalto
