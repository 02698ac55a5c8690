// kalto hotkeys push|pull: which item sits on which key of the scale's keyboard.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

#include "records/hotkeys.hpp"
#include "tools/kalto/command_shapes.hpp"
#include "tools/kalto/field_rules.hpp"
#include "tools/kalto/hotkey_push.hpp"
#include "tools/kalto/record_output.hpp"

namespace kalto::cli {
namespace {

constexpr int32_t LastKey = HotkeyPagesRead * static_cast<int32_t>(KeysPerPage);

const RecordRules& HotkeyRules() {
    static const RecordRules rules{"key",
                                   {
                                       {FieldRule::Integer, "Key", 1, LastKey, 0, false, true, "keys 1 to 252"},
                                       {FieldRule::Integer, "PLU", 0, 999999, 0, false, true, "0 leaves the key empty"},
                                   }};
    return rules;
}

void PushPages(ScaleSession& session, const HotkeyPlan& plan, Progress* progress) {
    if (progress) progress->Begin("push hotkeys", static_cast<int64_t>(plan.pages.size()), "pages");
    int64_t done = 0;
    for (const auto& [page, plus] : plan.pages) {
        if (TransferHotkey(session.Link(), plus.data(), page) != 0) {
            if (progress) progress->End(false);
            session.Fail("hotkey page " + std::to_string(page + 1) + " (keys " + std::to_string(page * 84 + 1) + " to " +
                         std::to_string(page * 84 + 84) + ")");
        }
        if (progress) progress->Update(++done);
    }
    if (progress) progress->End(true);
}

HotkeyMap PullMap(ScaleSession& session) {
    HotkeyMap map;
    if (!ReadHotkeyMap(session.Link(), map)) session.Fail("hotkeys pull");
    return map;
}

}  // namespace

HotkeyPlan MakeHotkeyPlan(const std::string& path) {
    const CheckedRecords checked = CheckRecords(ReadInputFile(path), HotkeyRules());
    HotkeyPlan plan;
    for (std::size_t i = 0; i < checked.records.size(); ++i) {
        const auto key = checked.records[i]["Key"].get<int32_t>();
        const auto plu = checked.records[i]["PLU"].get<int32_t>();
        const int32_t page = (key - 1) / static_cast<int32_t>(KeysPerPage);
        auto& plus = plan.pages[page];  // a page written holds zeros on keys the file leaves out
        plus[static_cast<std::size_t>((key - 1) % static_cast<int32_t>(KeysPerPage))] = plu;
    }
    plan.count = checked.records.size();
    return plan;
}

PushStep HotkeyPushStep(std::shared_ptr<const HotkeyPlan> plan) {
    return [plan](ScaleSession& s, Progress* p) { PushPages(s, *plan, p); };
}

VerifyStep HotkeyVerifyStep(std::shared_ptr<const HotkeyPlan> plan) {
    return [plan](ScaleSession& s, Progress*) {
        const HotkeyMap map = PullMap(s);
        std::map<int32_t, int32_t> onScale;
        for (const auto& e : map.Entries()) onScale[e.key] = e.plu;
        std::vector<std::string> differences;
        for (const auto& [page, plus] : plan->pages) {
            for (std::size_t k = 0; k < plus.size(); ++k) {
                const int32_t key = page * static_cast<int32_t>(KeysPerPage) + static_cast<int32_t>(k) + 1;
                const int32_t there = onScale.count(key) ? onScale[key] : 0;
                if (there != plus[k])
                    differences.push_back("key " + std::to_string(key) + ": PLU " + std::to_string(there) + " on the scale, " +
                                          std::to_string(plus[k]) + " expected");
            }
        }
        return differences;
    };
}

PreparedPush PrepareHotkeyPush(Context&, const std::string& file, bool) {
    auto plan = std::make_shared<const HotkeyPlan>(MakeHotkeyPlan(file));
    return PreparedPush{"push " + std::to_string(plan->count) + " hotkeys", HotkeyPushStep(plan), HotkeyVerifyStep(plan)};
}

void AddHotkeyCommands(CLI::App& app, Context& ctx) {
    auto* hotkeys = app.add_subcommand("hotkeys", "the keyboard's item keys: push, pull");
    hotkeys->require_subcommand(1);
    AddPushCommand(*hotkeys, ctx, "push", "assign items to keys from a file of {\"Key\", \"PLU\"} records",
                   "JSON array or CSV with the columns Key,PLU", true, PrepareHotkeyPush);
    AddPullCommand(*hotkeys, ctx, "pull", "read keys 1 to 252 back (the keys that hold an item)",
                   [](ScaleSession& session, RecordOutput& output, Progress*) {
                       auto entries = PullMap(session).Entries();
                       std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
                       for (const auto& e : entries) output.Add(Ordered{{"Key", e.key}, {"PLU", e.plu}});
                   });
}

}  // namespace kalto::cli
