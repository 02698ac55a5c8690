// kalto hotkeys push|pull: which item sits on which key of the scale's keyboard.
#include <CLI/CLI.hpp>
#include <array>
#include <map>

#include "tools/kalto/scale_limits.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::cli {
namespace {

const Noun Keys{"key", "keys"};
const Noun Pages{"page", "pages"};

// The library's table of hotkey limits, with the tool's words for range errors.
const RecordRules& HotkeyRules() {
    // Built at the first call and kept from then on; a static local is set up once even when
    // several threads call at the same time.
    static const RecordRules rules = RulesFromLimits("key", "Key", LibraryLimits().at("hotkeys"),
                                                     {{"Key", "keys 1 to 252"}, {"PLU", "0 leaves the key empty"}});
    return rules;
}

using Page = std::array<int32_t, KeysPerPage>;

// A 0 in pages does not tell whether the file empties the key or leaves it out; named keeps the
// two apart. Both maps are read with the same page number, so a page added to one must be added to
// the other.
struct HotkeyPlan {
    std::map<int32_t, Page> pages;                           // page (0..2) to its keys' items, as the file says
    std::map<int32_t, std::array<bool, KeysPerPage>> named;  // the keys the file names
    std::size_t count = 0;
};

// The push writes whole pages: the keys a page holds that the file does not name are emptied,
// or with `merge` keep what the scale holds. The pages as they go out; `emptied` counts, per
// page, the keys that held an item and are emptied.
std::map<int32_t, Page> PagesToWrite(ScaleClient& session, const HotkeyPlan& plan, bool merge,
                                     std::map<int32_t, int>& emptied) {
    std::vector<Ordered> keys;
    // Read without merge too, since counting the emptied keys needs what the scale holds now.
    session.Require(session.ReadHotkeys(keys), "hotkeys pull before the push (the push writes whole pages)");
    std::map<int32_t, int32_t> onScale;
    for (const Ordered& k : keys) onScale[k["Key"].get<int32_t>()] = k["PLU"].get<int32_t>();
    // A copy: the plan itself stays as the file says, and the verify step compares against it
    // later.
    std::map<int32_t, Page> pages = plan.pages;
    for (auto& [page, plus] : pages) {
        for (std::size_t k = 0; k < plus.size(); ++k) {
            // Pages count from 0 and keys from 1: with 84 keys a page, page 1 and k 0 give key 85.
            const int32_t key = page * static_cast<int32_t>(KeysPerPage) + static_cast<int32_t>(k) + 1;
            const auto there = onScale.find(key);
            // What passes is a key the file leaves out and that holds an item on the scale. Say
            // the scale has 10 on key 5 and 20 on key 6, and the file names key 5 alone: with
            // merge key 6 goes out as 20, without it as 0, and emptied[0] becomes 1. A key the
            // file names with PLU 0 is emptied even with merge.
            if (plan.named.at(page)[k] || there == onScale.end() || there->second == 0) continue;
            if (merge) plus[k] = there->second;
            else ++emptied[page];
        }
    }
    return pages;
}

std::string KeyRange(int32_t page) {
    const int32_t perPage = static_cast<int32_t>(KeysPerPage);
    return "keys " + std::to_string(page * perPage + 1) + " to " + std::to_string(page * perPage + perPage);
}

}  // namespace

PreparedPush PrepareHotkeyPush(const Context& ctx, const std::string& path, const CheckOptions& options) {
    FileProblems problems(path);
    const CheckedRecords checked = CheckRecords(ReadInputFile(path, options.separator), HotkeyRules(), options, problems);
    // Has to come before the loop: the page and index sums need keys of at least 1, as key 0 would
    // give the index -1.
    problems.ThrowIfAny();
    auto plan = std::make_shared<HotkeyPlan>();
    for (const Ordered& r : checked.records) {
        const auto key = r["Key"].get<int32_t>();
        // The reverse of the sum in PagesToWrite: key 85 gives page 84 / 84 = 1 and index 84 % 84
        // = 0.
        const int32_t page = (key - 1) / static_cast<int32_t>(KeysPerPage);
        auto& plus = plan->pages[page];  // a page written holds zeros on keys the file leaves out
        plus[static_cast<std::size_t>((key - 1) % static_cast<int32_t>(KeysPerPage))] = r["PLU"].get<int32_t>();
        plan->named[page][static_cast<std::size_t>((key - 1) % static_cast<int32_t>(KeysPerPage))] = true;
    }
    plan->count = checked.records.size();
    PreparedPush p;
    p.records = checked.records;
    p.what = Keys.Count(static_cast<int64_t>(plan->count)) + " on " + Pages.Count(static_cast<int64_t>(plan->pages.size()));
    const bool merge = options.mergeHotkeys;
    // Both steps share ownership of the plan, so it lives on after this function returns; ctx is
    // held by reference and has to outlive the push.
    p.push = [plan, merge, &ctx](ScaleClient& session, Progress* progress) {
        std::map<int32_t, int> emptied;
        const std::map<int32_t, Page> pages = PagesToWrite(session, *plan, merge, emptied);
        // Said to the person at the single command (a fleet's threads share no stream for notes).
        for (const auto& [page, n] : emptied) {
            if (progress)
                ctx.Note("hotkeys: page " + std::to_string(page + 1) + ": " + Keys.Count(n) +
                         (n == 1 ? " that held an item is" : " that held an item are") + " emptied (the file does not name " +
                         (n == 1 ? "it" : "them") + "; --merge keeps " + (n == 1 ? "it" : "them") + ")");
        }
        // The send counts its items from 0, while the page numbers may have gaps: a file touching
        // pages 0 and 2 gives order {0, 2}, so item 1 is page 2, shown as hotkey page 3.
        std::vector<int32_t> order;
        for (const auto& [page, plus] : pages) order.push_back(page);
        BlockedSend send;
        send.label = "push hotkeys";
        send.unit = Pages;
        send.total = order.size();
        // Holds order and pages by reference, so the sending has to end before this step returns.
        send.send = [&](std::size_t i, std::size_t) { return session.WriteHotkeyPage(order[i], pages.at(order[i])); };
        send.where = [&](std::size_t i, std::size_t) {
            return "hotkey page " + std::to_string(order[i] + 1) + " (" + KeyRange(order[i]) + ")";
        };
        send.leftIfStopped = "the pages not written keep their earlier keys";
        SendInBlocks(session, progress, send);
    };
    p.verify = [plan, merge](ScaleClient& session, Progress*) {
        std::vector<Ordered> keys;
        session.Require(session.ReadHotkeys(keys), "verify: hotkeys pull");
        std::map<int32_t, int32_t> onScale;
        for (const Ordered& k : keys) onScale[k["Key"].get<int32_t>()] = k["PLU"].get<int32_t>();
        std::vector<std::string> differences;
        // Covers the pages the file touches; the others were not written and are not compared.
        for (const auto& [page, plus] : plan->pages) {
            for (std::size_t k = 0; k < plus.size(); ++k) {
                const int32_t key = page * static_cast<int32_t>(KeysPerPage) + static_cast<int32_t>(k) + 1;
                // A key the scale does not report counts as empty, the same as one reported with
                // PLU 0.
                const int32_t there = onScale.count(key) ? onScale[key] : 0;
                if (merge && !plan->named.at(page)[k]) continue;  // kept as the scale held it
                if (there != plus[k])
                    differences.push_back("key " + std::to_string(key) + ": PLU is " + std::to_string(there) +
                                          " on the scale, " + std::to_string(plus[k]) + " in the file");
            }
        }
        return differences;
    };
    return p;
}

void AddHotkeyCommands(CLI::App& app, Context& ctx) {
    auto* hotkeys = app.add_subcommand("hotkeys", "the keyboard's item keys: push, pull");
    // Exactly one subcommand has to follow; hotkeys alone is a usage error.
    hotkeys->require_subcommand(1);
    // Parsing the command line writes the flag into ctx, so ctx has to live at least that long.
    AddPushCommand(*hotkeys, ctx, "push", "put items on keys: a file of Key, PLU records",
                   "hotkeys file: .json, .jsonl or .csv", true, PrepareHotkeyPush)
        ->add_flag("--merge", ctx.mergeHotkeys, "keys of a page the file does not name keep their items (else emptied)");
    AddPullCommand(
        *hotkeys, ctx, "pull", "read keys 1 to 252 back (those holding an item)", Keys,
        [](const Settings&) {
            return OutputShape{{{"Key"}, {"PLU"}}, 0};
        },
        [](ScaleClient& session, RecordOutput& output, Progress*) {
            std::vector<Ordered> keys;
            session.Require(session.ReadHotkeys(keys), "hotkeys pull");
            for (const Ordered& k : keys) output.Add(k);
        });
}

}  // namespace kalto::cli
