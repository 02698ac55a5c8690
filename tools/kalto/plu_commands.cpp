// kalto plu push|pull|clear: the scale's items (PLUs), in the item records of docs/FILES.md.
#include <CLI/CLI.hpp>

#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::cli {
namespace {

const Noun Items{"item", "items"};

// The library's table of item limits, with the tool's words for range errors.
const RecordRules& PluRules() {
    static const RecordRules rules = RulesFromLimits("item", "LFCode", LibraryLimits().at("items"),
                                                     {{"LFCode", "the item number"},
                                                      {"UnitPrice", "currency units"},
                                                      {"WeightUnit", "the weight-unit indexes of the scale"},
                                                      {"Tare", "in the item's weight unit"},
                                                      {"PackageWeight", "in the item's weight unit"},
                                                      {"HotKey", "set keys with kalto hotkeys push"}});
    return rules;
}

// The fields a push sends, with the value the scale holds when the file leaves one out.
const Ordered& SentDefaults() {
    static const Ordered defaults = {{"Name", ""},     {"Code", ""},    {"UnitPrice", 0},     {"WeightUnit", 0},
                                     {"QtyUnit", 0},   {"Tare", 0},     {"PackageWeight", 0}, {"PackageType", 0},
                                     {"Tolerance", 0}, {"Deptment", 0}, {"BarCode", 0},       {"IsLock", false},
                                     {"ShlefTime", 0}, {"Message1", 0}, {"Message2", 0},      {"MultiLabel", 0},
                                     {"Rebate", 0}};
    return defaults;
}

// What the scale does not keep as given, by the rules of docs/FILES.md.
Ordered AsTheScaleKeepsIt(Ordered item) {
    // The item is a copy, so the plan keeps the name as given. Only the expected side of a verify
    // is trimmed; otherwise a name with spaces at its end would differ from the one read back.
    if (item.contains("Name")) {
        std::string name = item["Name"].get<std::string>();
        while (!name.empty() && name.back() == ' ') name.pop_back();
        item["Name"] = name;
    }
    return item;
}

void CheckItemLayout(const CheckedRecords& checked, const CheckOptions& options, FileProblems& problems) {
    const Settings& settings = options.settings;
    if (settings.IsSriLanka()) {
        problems.Add(0, 0, "", "the settings name the language SRI LANKA, whose item layout kalto cannot write");
        return;
    }
    const auto nameBytesWithRecomdays = LibraryLimits().at("itemNameBytesWithRecomdays").get<std::size_t>();
    const auto message1MaxWithMessage2 = LibraryLimits().at("itemMessage1MaxWithMessage2").get<int64_t>();
    for (std::size_t i = 0; i < checked.records.size(); ++i) {
        const Ordered& item = checked.records[i];
        const std::string name = item.value("Name", std::string());
        const std::string bytes = Utf8ToScaleBytes(name, options.codePage).bytes;
        if (!bytes.empty() && bytes.front() == '\xFF')
            AddProblem(problems, checked, i, "Name", "starts with \"ÿ\", which the scale reads as an empty slot");
        if (settings.isShowRecomdays && bytes.size() > nameBytesWithRecomdays)
            AddProblem(problems, checked, i, "Name",
                       "holds more than " + std::to_string(nameBytesWithRecomdays) +
                           " characters, the room left beside the recommended days");
        if (!name.empty() && name.find_first_not_of(' ') == std::string::npos)
            AddProblem(problems, checked, i, "Name", "holds only spaces, which the scale reads as an empty slot");
        if (settings.isShowIce && item.value("Tare", 0.0) != 0.0)
            AddProblem(problems, checked, i, "Tare",
                       "must be 0 while [Function] isShowIce is on (the item download cannot write that layout)");
        if (!settings.useMessage2 && item.value("Message2", 0) != 0)
            AddProblem(problems, checked, i, "Message2", "is sent only with [Default] Use Message2 on in the settings");
        if (settings.useMessage2 && item.value("Message1", int64_t{0}) > message1MaxWithMessage2)
            AddProblem(problems, checked, i, "Message1",
                       "is above " + std::to_string(message1MaxWithMessage2) +
                           ": with [Default] Use Message2 on it has one byte");
    }
}

// The two lists run in parallel: lines[i] is the file line of items[i], so they must grow
// together.
struct PluPlan {
    std::vector<Ordered> items;
    std::vector<int> lines;
};

PreparedPush MakePush(const Context& ctx, const std::string& path, const CheckOptions& options) {
    const InputFile file = ReadInputFile(path, options.separator);
    FileProblems problems(path);
    const CheckedRecords checked = CheckRecords(file, PluRules(), options, problems);
    CheckItemLayout(checked, options, problems);
    problems.ThrowIfAny();
    if (!checked.ignoredKeys.empty()) {
        std::string keys;
        for (const auto& k : checked.ignoredKeys) keys += (keys.empty() ? "" : ", ") + k;
        ctx.Note(path + ": left out (--ignore-unknown): " + keys);
    }
    auto plan = std::make_shared<PluPlan>();
    std::size_t withKeys = 0;
    for (std::size_t i = 0; i < checked.records.size(); ++i) {
        plan->items.push_back(checked.records[i]);
        plan->lines.push_back(checked.Line(i));
        withKeys += checked.records[i].value("HotKey", 0) != 0 ? 1 : 0;
    }
    if (withKeys > 0)
        ctx.Note(path + ": HotKey is not sent with the items (" + Items.Count(static_cast<int64_t>(withKeys)) +
                 " name one); put items on keys with kalto hotkeys push");
    PreparedPush p;
    p.what = Items.Count(static_cast<int64_t>(plan->items.size()));
    p.records = plan->items;
    p.push = [plan](ScaleClient& session, Progress* progress) {
        BlockedSend send;
        send.label = "push items";
        send.unit = Items;
        send.total = plan->items.size();
        send.blockSize = 4;
        send.send = [&](std::size_t first, std::size_t n) {
            return session.WriteItems(std::span<const Ordered>(plan->items).subspan(first, n));
        };
        send.whyRefused = [](const ScaleFailure& failure) -> std::optional<std::string> {
            if (failure.code != KALTO_ERR_MEMORY_FULL) return std::nullopt;
            return "the scale's item memory is full at 20480 items (clear it, or push fewer)";
        };
        send.where = [&](std::size_t first, std::size_t n) {
            return "items " + std::to_string(first + 1) + " to " + std::to_string(first + n) + " (file lines " +
                   std::to_string(plan->lines[first]) + " to " + std::to_string(plan->lines[first + n - 1]) + ")";
        };
        send.leftIfStopped = "the scale holds a mix of new and earlier items";
        SendInBlocks(session, progress, send);
    };
    const int priceDecimals = PriceDecimals(options.settings.position);
    p.verify = [plan, priceDecimals](ScaleClient& session, Progress* progress) {
        std::vector<Ordered> onScale;
        if (progress) progress->Begin("verify items", 0, Items);
        const ScaleResult<> pulled = session.PullItems([&](Ordered&& item) {
            onScale.push_back(std::move(item));
            if (progress) progress->Update(static_cast<int64_t>(onScale.size()));
        });
        if (progress) progress->End(static_cast<bool>(pulled));
        if (!pulled)
            session.Fail("verify: items pull after " + Items.Count(static_cast<int64_t>(onScale.size())), pulled.Failure());
        std::vector<Ordered> expected;
        for (const Ordered& item : plan->items) expected.push_back(AsTheScaleKeepsIt(item));
        // Prices and weights as a file writes them: 517.60, 0.010.
        const ShowValue show = [priceDecimals](const std::string& field, const Ordered& item, const Ordered& value) {
            if (field == "UnitPrice") return FixedText(value.get<double>(), priceDecimals);
            if (field == "Tare" || field == "PackageWeight")
                return FixedText(value.get<double>(), ItemWeightDecimals(item.value("WeightUnit", 0)));
            return value.dump();
        };
        return CompareRecords("item", "LFCode", expected, onScale, SentDefaults(), show);
    };
    return p;
}

}  // namespace

// The columns follow the item layout that the settings select: Recomdays comes right after Name,
// and Ice right after Tare. Recomdays stays out for Sri Lanka even when its own setting is on.
OutputShape ItemShape(const Settings& settings) {
    using C = OutputColumn;
    OutputShape shape;
    shape.priceDecimals = PriceDecimals(settings.position);
    shape.columns = {{"LFCode"}, {"Name"}};
    if (settings.isShowRecomdays && !settings.IsSriLanka()) shape.columns.push_back({"Recomdays"});
    for (const C& c : std::vector<C>{{"Code"}, {"UnitPrice", C::Price}, {"WeightUnit"}, {"QtyUnit"}, {"Tare", C::ItemWeight}})
        shape.columns.push_back(c);
    if (settings.isShowIce) shape.columns.push_back({"Ice"});
    // The key is turned into a std::string because comparing two char pointers would compare
    // addresses, not text.
    for (const char* key : {"PackageWeight", "PackageType", "Tolerance", "Deptment", "BarCode", "IsLock", "ShlefTime",
                            "Message1", "Message2", "MultiLabel", "Rebate", "HotKey"})
        shape.columns.push_back({key, std::string(key) == "PackageWeight" ? C::ItemWeight : C::Plain});
    return shape;
}

PreparedPush PreparePluPush(const Context& ctx, const std::string& file, const CheckOptions& options) {
    return MakePush(ctx, file, options);
}

void PullItemsInto(ScaleClient& session, RecordOutput& output, Progress* progress) {
    if (progress) progress->Begin("pull items", 0, Items);
    int64_t n = 0;
    const ScaleResult<> pulled = session.PullItems([&](Ordered&& item) {
        StopIfInterrupted(Items, n, 0, output);
        output.Add(item);
        if (progress) progress->Update(++n);
    });
    if (progress) progress->End(static_cast<bool>(pulled));
    if (!pulled) session.Fail("items pull after " + Items.Count(n), pulled.Failure());
}

void AddPluCommands(CLI::App& app, Context& ctx) {
    auto* plu = app.add_subcommand("plu", "items (PLUs): push, pull, clear");
    plu->require_subcommand(1);
    AddPushCommand(*plu, ctx, "push", "send the items of a .json, .jsonl or .csv file", "items file: .json, .jsonl or .csv",
                   true, PreparePluPush);
    AddPullCommand(*plu, ctx, "pull", "read every item back", Items, ItemShape, PullItemsInto);
    AddSessionCommand(
        *plu, ctx, "clear", "empty the item memory (asks first)",
        [](ScaleClient& session) { session.Require(session.ClearItems(), "items clear"); }, "item memory cleared",
        "Empty the item memory");
}

}  // namespace kalto::cli
