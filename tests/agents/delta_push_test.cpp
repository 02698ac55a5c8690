// Items jobs as the scale's whole list: the first push of a list is a full one, the next ones
// write only what changed after a sample of the scale's memory agreed with the list the agent
// verified; an edit made at the scale, an item added there, or items that left the list make
// it a full push, and every way ends with the scale holding exactly the list.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "agents/test_store.hpp"
#include "kaltodrv.h"
#include "tools/chain/chain_commands.hpp"
#include "tools/chain/hq_config.hpp"
#include "tools/chain/hq_push.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/sqlite_db.hpp"
#include "tools/chain/topics.hpp"
#include "tools/chain/verified_items.hpp"

namespace kalto::test {
namespace {

// A list of `count` items, 1001, 1002, ..., priced 1.00, 1.01, ...
nlohmann::json List(int count) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"LFCode", 1001 + i}, {"Name", "Item " + std::to_string(i)}, {"UnitPrice", (100 + i) / 100.0}});
    return items;
}

int32_t KALTO_CALL Collect(void* user, const char* json, int32_t, int32_t) {
    static_cast<std::vector<nlohmann::json>*>(user)->push_back(nlohmann::json::parse(json));
    return 0;
}

// What the scale holds, by item number: its price (read with the library, as a host would).
std::map<int, double> PricesOn(SimScale& s) {
    KaltoScale* h = nullptr;
    EXPECT_EQ(kaltoScaleOpen(("udp:" + s.Target()).c_str(), "interval=600;retries=4", &h), KALTO_OK);
    std::vector<nlohmann::json> items;
    EXPECT_GE(kaltoScaleItemsPull(h, &Collect, &items), 0);
    kaltoScaleClose(h);
    std::map<int, double> prices;
    for (const auto& i : items) prices[i["LFCode"].get<int>()] = i["UnitPrice"].get<double>();
    return prices;
}

std::map<int, double> PricesOf(const nlohmann::json& list) {
    std::map<int, double> prices;
    for (const auto& i : list) prices[i["LFCode"].get<int>()] = i["UnitPrice"].get<double>();
    return prices;
}

// Item download frames (command 11) the scale received since `from`.
int ItemFramesSince(SimScale& s, std::size_t from) {
    int n = 0;
    const auto frames = s.Received();
    for (std::size_t i = from; i < frames.size(); ++i) n += frames[i].Command() == 11;
    return n;
}

// A store of one scale and the pushes of item lists to it.
struct OneScaleStore {
    OneScaleStore() {
        broker.Start();
        store.StartAgent();
    }
    // Pushes the list as an items job, waits for its one result and answers it.
    nlohmann::json PushList(const nlohmann::json& list, bool full = false) {
        WriteText(folder + "/list.json", list.dump());
        chain::PushRequest r;
        r.kind = chain::JobKind::Items;
        r.dataFile = folder + "/list.json";
        r.full = full;
        const std::string job = chain::PushJob(broker.HqConfig(), r);
        std::map<std::string, nlohmann::json> got;
        EXPECT_TRUE(WaitUntil([&] {
            got = chain::GatherRetained(broker.HqConfig(), chain::ResultTopic("S1", job, store.ScaleName(0)), 200, 5000);
            return !got.empty();
        })) << job;
        return got.empty() ? nlohmann::json::object() : got.begin()->second;
    }
    // Writes these items at the scale itself, as someone at the scale does.
    void EditAtScale(const nlohmann::json& items) {
        KaltoScale* h = nullptr;
        ASSERT_EQ(kaltoScaleOpen(("udp:" + store.Scale(0).Target()).c_str(), "interval=600;retries=4", &h), KALTO_OK);
        EXPECT_EQ(kaltoScaleItemsPush(h, items.dump().c_str()), static_cast<int32_t>(items.size()));
        kaltoScaleClose(h);
    }
    TestBroker broker{{"S1"}};
    std::string folder = FreshFolder("delta-push");
    TestStore store{broker, "S1", {.scales = 1}};
};

TEST(DeltaPush, TheFirstListIsWrittenWholeAndTheNextOnlyWhereItChanged) {
    OneScaleStore s;
    auto& scale = s.store.Scale(0);
    // Something on the scale before the first list: a full push clears it.
    s.EditAtScale(nlohmann::json::array({{{"LFCode", 9999}, {"Name", "Old"}, {"UnitPrice", 5.0}}}));
    nlohmann::json list = List(60);
    nlohmann::json r = s.PushList(list);
    EXPECT_TRUE(r.value("ok", false)) << r.dump();
    EXPECT_EQ(r.value("mode", ""), "full") << r.dump();
    EXPECT_EQ(r.value("fallback", ""), "no verified list of this scale") << r.dump();
    EXPECT_EQ(r.value("count", -1), 60);
    EXPECT_EQ(PricesOn(scale), PricesOf(list));

    // Two prices change and one item is new: one frame of four items carries them.
    list[7]["UnitPrice"] = 7.77;
    list[42]["UnitPrice"] = 4.44;
    list.push_back({{"LFCode", 2001}, {"Name", "New"}, {"UnitPrice", 3.21}});
    const std::size_t before = scale.ReceivedCount();
    r = s.PushList(list);
    EXPECT_TRUE(r.value("ok", false)) << r.dump();
    EXPECT_EQ(r.value("mode", ""), "delta") << r.dump();
    EXPECT_FALSE(r.contains("fallback")) << r.dump();
    EXPECT_EQ(r.value("count", -1), 3);
    EXPECT_EQ(r.value("changed", -1), 2);
    EXPECT_EQ(r.value("added", -1), 1);
    EXPECT_GE(r.value("sampled", 0), 3);
    EXPECT_EQ(ItemFramesSince(scale, before), 1);
    EXPECT_EQ(PricesOn(scale), PricesOf(list));

    // The head office's results say which way each push went.
    {
        const std::string config = WriteHqConfig(s.broker, s.folder, s.broker.PasswordFile("hq"));
        const std::string job = r.value("job", "");
        std::ostringstream out, err;
        const int code = chain::RunChainCommand({"hq", "--config", config, "results", job, "--wait", "300"}, out, err);
        EXPECT_EQ(code, 0) << err.str();
        EXPECT_NE(out.str().find("delta, " + std::to_string(r.value("sampled", 0)) + " blocks read back first"), std::string::npos)
            << out.str();
    }
    // The same list again writes nothing, and --full writes it whole.
    const std::size_t again = scale.ReceivedCount();
    r = s.PushList(list);
    EXPECT_EQ(r.value("mode", ""), "delta") << r.dump();
    EXPECT_EQ(r.value("count", -1), 0);
    EXPECT_EQ(ItemFramesSince(scale, again), 0);
    r = s.PushList(list, true);
    EXPECT_EQ(r.value("mode", ""), "full") << r.dump();
    EXPECT_EQ(r.value("fallback", ""), "a full push was asked for");
    EXPECT_EQ(r.value("count", -1), 61);
    EXPECT_EQ(PricesOn(scale), PricesOf(list));
}

TEST(DeltaPush, AScaleEditedAtTheScaleOrAListWithItemsRemovedGetsAFullPushThatEndsInExactlyTheList) {
    struct Case {
        const char* what;
        // The edit at the scale after the list was verified (list: the 60 items verified).
        std::function<nlohmann::json(const nlohmann::json& list)> atScale;
        // The next list, from the verified one.
        std::function<nlohmann::json(nlohmann::json list)> next;
        const char* why;  // in the fallback
    };
    const std::vector<Case> cases = {
        {"a price changed at the scale in a block the delta rewrites",
         [](const nlohmann::json& list) {
             return nlohmann::json::array({{{"LFCode", 1021}, {"Name", list[20]["Name"]}, {"UnitPrice", 0.5}}});
         },
         [](nlohmann::json list) {
             list[21]["UnitPrice"] = 8.88;  // place 22: the block of places 21 to 24
             return list;
         },
         "item 1021: UnitPrice is 0.5 on the scale, 1.2 in the file"},
        {"an item added at the scale",
         [](const nlohmann::json&) {
             return nlohmann::json::array({{{"LFCode", 5555}, {"Name", "Local"}, {"UnitPrice", 2.0}}});
         },
         [](nlohmann::json list) {
             list[3]["UnitPrice"] = 9.0;
             return list;
         },
         "holds item 5555, past the 60 items verified (added at the scale)"},
        {"items removed from the list", [](const nlohmann::json&) { return nlohmann::json::array(); },
         [](nlohmann::json list) {
             list.erase(list.begin() + 10, list.begin() + 13);
             return list;
         },
         "3 items left the list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OneScaleStore s;
        const nlohmann::json list = List(60);
        ASSERT_TRUE(s.PushList(list).value("ok", false));
        const nlohmann::json edit = c.atScale(list);
        if (!edit.empty()) s.EditAtScale(edit);
        const nlohmann::json next = c.next(list);
        const nlohmann::json r = s.PushList(next);
        EXPECT_TRUE(r.value("ok", false)) << r.dump();
        EXPECT_EQ(r.value("mode", ""), "full") << r.dump();
        EXPECT_NE(r.value("fallback", "").find(c.why), std::string::npos) << r.dump();
        EXPECT_EQ(r.value("count", -1), static_cast<int>(next.size()));
        // Exactly the list: the item added at the scale is gone, the edited price is the list's.
        EXPECT_EQ(PricesOn(s.store.Scale(0)), PricesOf(next));
        // And the list is verified again: the next push of it is a delta that writes nothing.
        const nlohmann::json again = s.PushList(next);
        EXPECT_EQ(again.value("mode", ""), "delta") << again.dump();
        EXPECT_EQ(again.value("count", -1), 0) << again.dump();
    }
}

TEST(DeltaPush, TheVerifiedListSurvivesARestartAndAPushBrokenOffLeavesNone) {
    OneScaleStore s;
    nlohmann::json list = List(20);
    ASSERT_EQ(s.PushList(list).value("mode", ""), "full");
    s.store.StopAgent();
    s.store.StartAgent();
    list[5]["UnitPrice"] = 6.5;
    nlohmann::json r = s.PushList(list);
    EXPECT_EQ(r.value("mode", ""), "delta") << r.dump();
    EXPECT_EQ(r.value("count", -1), 1) << r.dump();

    // The scale refuses the next delta's write part-way: no verified list is kept, so the one
    // after that is a full push.
    {
        auto lock = s.store.Scale(0).scale.Lock();
        s.store.Scale(0).scale.On(11, 0, [](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
            return sim::Reply::Refusal();
        });
    }
    list[6]["UnitPrice"] = 6.6;
    r = s.PushList(list);
    EXPECT_FALSE(r.value("ok", true)) << r.dump();
    EXPECT_FALSE(chain::VerifiedItems(s.store.OutboxPath()).Load(s.store.ScaleName(0)).has_value());
}

}  // namespace
}  // namespace kalto::test

namespace kalto::test {
namespace {

// The way an items job went at the store's one scale: its result's "mode" and "fallback".
std::string WayOf(const TestBroker& broker, const std::string& config, const std::string& job) {
    std::string way;
    EXPECT_TRUE(WaitUntil([&] {
        const auto got = chain::GatherRetained(broker.HqConfig(), chain::AllStores("results/" + job + "/+"), 200, 5000);
        if (got.empty()) return false;
        const auto& r = got.begin()->second;
        way = r.value("mode", std::string("?")) + (r.contains("fallback") ? ": " + r.value("fallback", std::string()) : "");
        std::ostringstream out, err;
        // Noted in the registry as done, as the collector or hq results does.
        chain::RunChainCommand({"hq", "--config", config, "results", job, "--wait", "200"}, out, err);
        return true;
    })) << job;
    return way;
}

TEST(DeltaPush, AFullPushComesOnDemandAndWhenTheStoresLastIsOlderThanItsDays) {
    TestBroker broker({"S1", "S2"});
    broker.Start();
    const std::string folder = FreshFolder("delta-schedule");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    {
        std::ifstream in(config);
        auto j = nlohmann::json::parse(in);
        j["fullPushEveryDays"] = 3;
        j["stores"][1]["fullPushEveryDays"] = 0;  // S2: only on demand
        WriteText(config, j.dump(2));
    }
    TestStore s1(broker, "S1", {.scales = 1}), s2(broker, "S2", {.scales = 1});
    s1.StartAgent();
    s2.StartAgent();
    nlohmann::json list = List(12);
    auto push = [&](const std::string& store, std::vector<std::string> extra = {}) {
        list[3]["UnitPrice"] = list[3]["UnitPrice"].get<double>() + 1;
        WriteText(folder + "/list.json", list.dump());
        std::vector<std::string> args = {"hq", "--config", config, "push", "--stores", store};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"items", folder + "/list.json"});
        std::ostringstream out, err;
        EXPECT_EQ(chain::RunChainCommand(args, out, err), 0) << err.str();
        return WayOf(broker, config, out.str().substr(0, out.str().find('\n')));
    };
    // S1: the first push is a full one by the schedule (none before), the next a delta.
    EXPECT_EQ(push("S1"), "full: a full push was asked for");
    EXPECT_EQ(push("S1"), "delta");
    // Its last full push three days and more ago: the next is a full one again, then deltas.
    {
        chain::SqliteFile db(chain::ReadHqConfig(config).registry, "test");
        chain::SqliteStatement back(db.Handle(), "UPDATE job_stores SET at = '2000-01-01T00:00:00Z' WHERE full = 1", "test");
        back.Step();
    }
    EXPECT_EQ(push("S1"), "full: a full push was asked for");
    EXPECT_EQ(push("S1"), "delta");
    EXPECT_EQ(push("S1", {"--full"}), "full: a full push was asked for");
    // S2 never by the schedule: the first is full only because nothing is verified there.
    EXPECT_EQ(push("S2"), "full: no verified list of this scale");
    EXPECT_EQ(push("S2"), "delta");
    // --full is for items jobs only.
    std::ostringstream out, err;
    EXPECT_EQ(chain::RunChainCommand({"hq", "--config", config, "push", "--stores", "S1", "--full", "ping"}, out, err), 2);
    EXPECT_NE(err.str().find("--full is for items jobs"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace kalto::test
