// The tables of item and hotkey limits that kaltoOptionsInfo publishes are the ones a push keeps:
// every field's edge is taken and one step past it is refused, naming the field, with nothing sent.
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "handle_support.hpp"
#include "kaltodrv.hpp"

namespace kalto {
namespace {

using test::LastMessage;
using test::OpenScale;
using Json = nlohmann::json;

using HandleLimits = OpenScale;

Json PublishedLimits() {
    const Json info = Json::parse(kaltodrv::Scale::optionsInfo(""));
    EXPECT_TRUE(info.contains("limits")) << info.dump();
    return info.value("limits", Json::object());
}

// A value of `steps` steps of the field's decimals (defaults: two price decimals, weight unit 0
// counts whole units).
Json InSteps(const Json& field, int64_t steps) {
    const std::string kind = field["kind"];
    const int decimals = kind == "price" ? 2 : kind == "decimal" ? field["decimals"].get<int>() : 0;
    if (decimals == 0) return steps;
    return static_cast<double>(steps) / std::pow(10.0, decimals);
}

TEST(HandleLimitsInfo, EveryItemFieldIsListedOnceWithItsKindAndEdges) {
    const Json limits = PublishedLimits();
    ASSERT_TRUE(limits["items"].is_array());
    std::set<std::string> keys;
    for (const Json& f : limits["items"]) {
        const std::string key = f.value("key", "");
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
    EXPECT_EQ(keys, expected);
    EXPECT_LT(limits.value("itemNameBytesWithRecomdays", 0), 36);
    EXPECT_EQ(limits.value("itemMessage1MaxWithMessage2", 0), 255);
}

TEST_F(HandleLimits, APushTakesEachPublishedEdgeAndRefusesOneStepBeyond) {
    const Json limits = PublishedLimits();
    int checked = 0;
    for (const Json& f : limits["items"]) {
        const std::string key = f["key"];
        const std::string kind = f["kind"];
        const std::string use = f.value("use", "");
        // Message2 is narrowed to 0 by the default settings (no [Default] Use Message2); the
        // fields that are not sent have no edge a push could show.
        if (use != "" || key == "Message2" || kind == "truth") continue;
        SCOPED_TRACE(key);
        Json item = {{"LFCode", 7}, {"Name", "Edge"}};
        std::vector<Json> beyond;
        if (kind == "text" || kind == "code") {
            const auto bytes = f["bytes"].get<std::size_t>();
            item[key] = kind == "code" ? std::string(bytes, '9') : std::string(bytes, 'x');
            beyond.push_back(kind == "code" ? std::string(bytes + 1, '9') : std::string(bytes + 1, 'x'));
        } else {
            const auto min = f["min"].get<int64_t>();
            const auto max = f["max"].get<int64_t>();
            item[key] = InSteps(f, max);
            beyond.push_back(InSteps(f, max + 1));
            beyond.push_back(InSteps(f, min - 1));
        }
        const std::string taken = Json::array({item}).dump();
        EXPECT_EQ(kaltoScaleItemsPush(scale, taken.c_str()), 1) << taken << ": " << LastMessage(scale);
        sim.scale.ClearReceived();
        for (const Json& value : beyond) {
            Json refused = item;
            refused[key] = value;
            const std::string text = Json::array({refused}).dump();
            EXPECT_EQ(kaltoScaleItemsPush(scale, text.c_str()), KALTO_ERR_BAD_ARGUMENT) << text;
            EXPECT_NE(LastMessage(scale).find("(" + key + ")"), std::string::npos) << LastMessage(scale);
            EXPECT_EQ(sim.ReceivedCount(), 0u) << text;
        }
        ++checked;
    }
    EXPECT_GE(checked, 15) << "the table's sent fields with edges";
}

TEST_F(HandleLimits, AHotkeysPushTakesThePublishedEdgesAndRefusesOneStepBeyond) {
    const Json hotkeys = PublishedLimits()["hotkeys"];
    ASSERT_EQ(hotkeys.size(), 2u);
    for (const Json& f : hotkeys) {
        const std::string key = f["key"];
        SCOPED_TRACE(key);
        EXPECT_TRUE(f.value("required", false));
        for (const int64_t edge : {f["min"].get<int64_t>(), f["max"].get<int64_t>()}) {
            Json record = {{"Key", 1}, {"PLU", 5}};
            record[key] = edge;
            const std::string text = Json::array({record}).dump();
            EXPECT_EQ(kaltoScaleHotkeysPush(scale, text.c_str()), 1) << text << ": " << LastMessage(scale);
        }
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

}  // namespace
}  // namespace kalto
