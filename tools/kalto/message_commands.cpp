// kalto messages push|pull|clear: the label messages (free texts a label prints).
#include <CLI/CLI.hpp>

#include "codec/message_image.hpp"
#include "platform/code_page.hpp"
#include "records/message_download.hpp"
#include "records/message_upload.hpp"
#include "tools/kalto/command_shapes.hpp"
#include "tools/kalto/field_rules.hpp"
#include "tools/kalto/message_push.hpp"

namespace kalto::cli {
namespace {

const RecordRules& MessageRules() {
    static const RecordRules rules{"message",
                                   {
                                       {FieldRule::Integer, "Number", 1, 65535, 0, false, true, "the message number"},
                                       {FieldRule::Text, "MsgText", 0, 0, 0, false, true, ""},
                                   }};
    return rules;
}

struct MessagePlan {
    std::vector<std::pair<int32_t, std::string>> messages;  // number, 8-bit text
    std::vector<int> lines;
    std::vector<Ordered> expected;  // with --verify
};

void PushMessages(ScaleSession& session, const MessagePlan& plan, Progress* progress) {
    if (progress) progress->Begin("push messages", static_cast<int64_t>(plan.messages.size()), "messages");
    for (std::size_t i = 0; i < plan.messages.size(); ++i) {
        if (TransferMessage(session.Link(), plan.messages[i].first, plan.messages[i].second) != 0) {
            if (progress) progress->End(false);
            session.Fail("message " + std::to_string(plan.messages[i].first) + " (file line " + std::to_string(plan.lines[i]) + ")");
        }
        if (progress) progress->Update(static_cast<int64_t>(i + 1));
    }
    if (progress) progress->End(true);
}

std::vector<Ordered> PullMessages(ScaleSession& session, Progress* progress, RecordOutput* output) {
    std::vector<Ordered> messages;
    MessagePresenceTable presence;  // this session's own
    if (progress) progress->Begin("pull messages", 0, "messages");
    int64_t n = 0;
    const int32_t r = UploadMessages(session.Link(), presence, [&](const UploadedMessage& m) {
        Ordered o = Ordered::object();
        o["Number"] = m.number;
        o["MsgText"] = AnsiToUtf8(m.text);  // the record's JSON holds this text (line breaks unescaped)
        if (output) output->Add(o);
        else messages.push_back(std::move(o));
        if (progress) progress->Update(++n);
    });
    if (progress) progress->End(r >= 0);
    if (r < 0) session.Fail("messages pull after " + std::to_string(n) + " messages");
    return messages;
}

}  // namespace

PreparedPush PrepareMessagePush(Context& ctx, const std::string& file, bool verify) {
    const CheckedRecords checked = CheckRecords(ReadInputFile(file), MessageRules());
    auto plan = std::make_shared<MessagePlan>();
    for (std::size_t i = 0; i < checked.records.size(); ++i) {
        const std::string text = Utf8ToAnsi(checked.records[i]["MsgText"].get<std::string>());
        if (!MessageTextFits(text))
            throw CliError(Exit::BadInput, Where(file, checked.lines[i]) +
                                               "field MsgText does not fit a label message (at most 249 bytes, or 241 with "
                                               "seven or more line breaks, and 15 line breaks)");
        plan->messages.emplace_back(checked.records[i]["Number"].get<int32_t>(), text);
    }
    plan->lines = checked.lines;
    if (verify) {
        // What a scale holds after this push: a stand-in that took the same frames.
        EmbeddedScale standIn;
        ScaleSession session(ctx.MakeSessionOptions(TargetSpec{}), &standIn);
        session.Open();
        PushMessages(session, *plan, nullptr);
        plan->expected = PullMessages(session, nullptr, nullptr);
        session.Close();
    }
    return PreparedPush{"push " + std::to_string(plan->messages.size()) + " messages",
                        [plan](ScaleSession& s, Progress* p) { PushMessages(s, *plan, p); },
                        [plan](ScaleSession& s, Progress* p) {
                            return CompareByKey("message", "Number", plan->expected, PullMessages(s, p, nullptr), {});
                        }};
}

void AddMessageCommands(CLI::App& app, Context& ctx) {
    auto* messages = app.add_subcommand("messages", "label messages: push, pull, clear");
    messages->require_subcommand(1);
    AddPushCommand(*messages, ctx, "push", "send messages from a file of {\"Number\", \"MsgText\"} records",
                   "JSON array or CSV with the columns Number,MsgText (CR LF breaks a line)", true, PrepareMessagePush);
    AddPullCommand(*messages, ctx, "pull", "read every message back (JSON lines or CSV)",
                   [](ScaleSession& session, RecordOutput& output, Progress* progress) { PullMessages(session, progress, &output); });
    AddSessionCommand(
        *messages, ctx, "clear", "empty the scale's message memory",
        [](ScaleSession& session) {
            if (ClearMessages(session.Link()) != 0) session.Fail("messages clear");
        },
        "message memory cleared");
}

}  // namespace kalto::cli
