// kalto plu push|pull|clear: the scale's items (PLUs).
#include <CLI/CLI.hpp>

#include "codec/json_reader.hpp"
#include "platform/code_page.hpp"
#include "records/plu_download.hpp"
#include "records/plu_json.hpp"
#include "records/plu_record.hpp"
#include "records/plu_upload.hpp"
#include "tools/kalto/command_shapes.hpp"
#include "tools/kalto/field_rules.hpp"
#include "tools/kalto/fleet.hpp"
#include "tools/kalto/plu_push.hpp"
#include "tools/kalto/push_support.hpp"
#include "tools/kalto/record_output.hpp"

namespace kalto::cli {

const RecordRules& PluRules() {
    static const RecordRules rules{
        "item",
        {
            {FieldRule::Integer, "LFCode", 1, 999999, 0, false, true, "the PLU number"},
            {FieldRule::Text, "Name", 0, 0, PluTextBufferSize - 1, false, true, ""},
            {FieldRule::Text, "Code", 0, 0, 10, true, false, ""},
            {FieldRule::Integer, "BarCode", 0, 127, 0, false, false, ""},
            {FieldRule::Integer, "UnitPrice", 0, 99999999, 0, false, false, "the price in its smallest unit: 249 for 2.49"},
            {FieldRule::Integer, "WeightUnit", 0, 15, 0, false, false, ""},
            {FieldRule::Integer, "Deptment", 0, 99, 0, false, false, ""},
            {FieldRule::Integer, "Tare", 0, 999999, 0, false, false, "in steps of the weight unit"},
            {FieldRule::Integer, "ShlefTime", -32767, 32767, 0, false, false, "days"},
            {FieldRule::Integer, "PackageType", 0, 4, 0, false, false, ""},
            {FieldRule::Integer, "Tolerance", 0, 15, 0, false, false, ""},
            {FieldRule::Integer, "Message1", 0, 65535, 0, false, false, ""},
            {FieldRule::Integer, "Message2", 0, 255, 0, false, false, ""},
            {FieldRule::Integer, "MultiLabel", 0, 255, 0, false, false, ""},
            {FieldRule::Integer, "Rebate", -128, 127, 0, false, false, ""},
            {FieldRule::Integer, "Reserved", 0, 255, 0, false, false, ""},
            {FieldRule::Integer, "Reserved2", 0, 255, 0, false, false, ""},
            {FieldRule::Integer, "Account", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0,
             false, false, ""},
        }};
    return rules;
}

namespace {

void PushItems(ScaleSession& session, const PluPlan& plan, Progress* progress) {
    const std::size_t clusters = plan.clusters.size();
    if (progress) progress->Begin("push items", static_cast<int64_t>(clusters), "blocks");
    for (std::size_t c = 0; c < clusters; ++c) {
        if (TransferPluCluster(session.Link(), session.GetSettings(), plan.clusters[c]->records) != 0) {
            if (progress) progress->End(false);
            session.Fail("items block " + std::to_string(c + 1) + " of " + std::to_string(clusters) + " (file line " +
                         std::to_string(plan.lines[c * PluClusterSize]) + ")");
        }
        if (progress) progress->Update(static_cast<int64_t>(c + 1));
    }
    if (progress) progress->End(true);
}

// Every item the scale holds, as JSON objects.
std::vector<Ordered> PullItems(ScaleSession& session, Progress* progress, const std::function<void(std::string_view)>& each) {
    std::vector<Ordered> items;
    if (progress) progress->Begin("pull items", 0, "items");
    int64_t n = 0;
    const int32_t r = UploadPluData(session.Link(), session.GetSettings(), [&](std::string_view json, int32_t) {
        if (each) each(json);
        else items.push_back(Ordered::parse(AnsiToUtf8(json)));
        if (progress) progress->Update(++n);
    });
    if (progress) progress->End(r >= 0);
    if (r < 0) session.Fail("items pull after " + std::to_string(n) + " items");
    return items;
}

// What a scale holds after this push, from a stand-in scale that took the same frames.
std::vector<Ordered> ExpectedItems(const Context& ctx, const PluPlan& plan) {
    EmbeddedScale standIn;
    ScaleSession session(ctx.MakeSessionOptions(TargetSpec{}), &standIn);
    session.Open();
    PushItems(session, plan, nullptr);
    auto items = PullItems(session, nullptr, {});
    session.Close();
    // Only the items of the file: the stand-in started empty, so that is all it holds.
    return items;
}

}  // namespace

std::shared_ptr<const PluPlan> MakePluPlan(const Context& ctx, const std::string& path, bool verify) {
    auto made = std::make_shared<PluPlan>();
    PluPlan& plan = *made;
    CheckedRecords checked = CheckRecords(ReadInputFile(path), PluRules());
    if (!checked.ignoredKeys.empty()) {
        std::string keys;
        for (const auto& k : checked.ignoredKeys) keys += (keys.empty() ? "" : ", ") + k;
        ctx.Note(path + ": not sent (no such item field in a push): " + keys);
    }
    JsonObjectArray document;
    document.Parse(AnsiJsonArray(checked.records));
    const std::size_t count = document.Size();
    for (std::size_t c = 0; c * PluClusterSize < count; ++c) {
        auto cluster = std::make_shared<JsonPluCluster>();
        for (std::size_t i = 0; i < PluClusterSize && c * PluClusterSize + i < count; ++i)
            ReadPluObject(document.Element(c * PluClusterSize + i), i, *cluster);
        plan.clusters.push_back(std::move(cluster));
    }
    plan.lines = checked.lines;
    plan.count = checked.records.size();
    if (verify) plan.expected = std::make_shared<std::vector<Ordered>>(ExpectedItems(ctx, plan));
    return made;
}

PushStep PluPushStep(std::shared_ptr<const PluPlan> plan) {
    return [plan](ScaleSession& s, Progress* p) { PushItems(s, *plan, p); };
}

VerifyStep PluVerifyStep(std::shared_ptr<const PluPlan> plan) {
    return [plan](ScaleSession& s, Progress* p) {
        return CompareByKey("item", "LFCode", *plan->expected, PullItems(s, p, {}), {"HotKey"});
    };
}

PreparedPush PreparePluPush(Context& ctx, const std::string& file, bool verify) {
    auto plan = MakePluPlan(ctx, file, verify);
    return PreparedPush{"push " + std::to_string(plan->count) + " items", PluPushStep(plan), PluVerifyStep(plan)};
}

void AddPluCommands(CLI::App& app, Context& ctx) {
    auto* plu = app.add_subcommand("plu", "items (PLUs): push, pull, clear");
    plu->require_subcommand(1);
    AddPushCommand(*plu, ctx, "push", "send the items of a JSON array or CSV file",
                   "items: JSON array of objects, or CSV with a header row of the same keys", true, PreparePluPush);
    AddPullCommand(*plu, ctx, "pull", "read every item back (JSON lines or CSV)",
                   [](ScaleSession& session, RecordOutput& output, Progress* progress) {
                       PullItems(session, progress, [&](std::string_view json) { output.AddAnsiJson(json); });
                   });
    AddSessionCommand(
        *plu, ctx, "clear", "empty the scale's item memory",
        [](ScaleSession& session) {
            if (ClearPluData(session.Link()) != 0) session.Fail("items clear");
        },
        "item memory cleared");
}

}  // namespace kalto::cli
