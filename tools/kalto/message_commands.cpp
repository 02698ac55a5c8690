// kalto messages push|pull|clear: the label messages (free texts a label prints).
#include <CLI/CLI.hpp>

#include "codec/message_image.hpp"
#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::cli {
namespace {

const Noun Messages{"message", "messages"};

// The library's table of message limits, with the tool's words for range errors.
const RecordRules& MessageRules() {
    static const RecordRules rules = RulesFromLimits("message", "Number", LibraryLimits().at("messages"),
                                                     {{"Number", "the message number"}});
    return rules;
}

// What a text that does not fit is told, in the library's numbers.
std::string FitText() {
    const Ordered& limits = LibraryLimits();
    // The numbers come from the table, so the message follows the library's limits when they
    // change. A number absent from the entry shows as 0, while an absent MsgText entry is an
    // error.
    for (const Ordered& f : limits.at("messages")) {
        if (f.value("key", std::string()) != "MsgText") continue;
        return "at most " + std::to_string(f.value("bytes", 0)) + " (a line break counts two; the blanks at the end none), " +
               std::to_string(limits.value("messageTextBytesWithSecondTable", 0)) + " with " +
               std::to_string(limits.value("messageLineBreaksForSecondTable", 0)) + " or more line breaks, and " +
               std::to_string(f.value("lineBreaks", 0)) + " line breaks";
    }
    throw CliError(Exit::Failed, "the library's table of message limits has no MsgText");
}

// Line breaks as the scale takes them: CR LF (a lone LF counts as one).
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Looks back in the input, not in out: two LF in a row each get their own CR, and a CR LF
        // already there stays as it is. A CR without LF passes unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// Leading and trailing blanks (bytes up to 0x20) do not come back from the scale.
std::string WithoutOuterBlanks(const std::string& text) {
    // Both loops compare as unsigned char; where char is signed, the bytes of a letter such as "ä"
    // would be negative and cut off as blanks. " Hi" with a CR LF after it becomes "Hi", as CR and
    // LF are below 0x20 too, and a text of blanks alone becomes empty.
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
    return text.substr(first, last - first);
}

// Both lists grow together, so one index serves them. The file line is stored because skipped
// records make a message's index here differ from its index among the checked records.
struct MessagePlan {
    std::vector<std::pair<int32_t, std::string>> messages;  // number, text with CR LF
    std::vector<int> lines;
};

}  // namespace

PreparedPush PrepareMessagePush(const Context&, const std::string& path, const CheckOptions& options) {
    FileProblems problems(path);
    const CheckedRecords checked = CheckRecords(ReadInputFile(path, options.separator), MessageRules(), options, problems);
    auto plan = std::make_shared<MessagePlan>();
    for (std::size_t i = 0; i < checked.records.size(); ++i) {
        // Nothing has been thrown yet, so a record the checks found fault with can still get here
        // and may lack a field. Skipping it lets the remaining texts be measured in the same run.
        if (!checked.records[i].contains("MsgText") || !checked.records[i].contains("Number")) continue;
        // Comes before the measuring, since each LF without a CR grows by one byte here.
        const std::string text = WithCrLf(checked.records[i]["MsgText"].get<std::string>());
        // The size that counts is that in the scale's code page: "ä" takes two bytes in UTF-8 but
        // one in Windows-1252. These bytes serve the measuring only; the plan keeps the UTF-8
        // text.
        const std::string ansi = Utf8ToScaleBytes(text, options.codePage).bytes;
        // The library's own measure (codec/message_image.hpp).
        if (!MessageTextReadsBack(ansi))
            AddProblem(problems, checked, i, "MsgText",
                       "does not fit a label message: " + std::to_string(ansi.size()) + " bytes; " + FitText());
        plan->messages.emplace_back(checked.records[i]["Number"].get<int32_t>(), text);
        plan->lines.push_back(checked.Line(i));
    }
    // Waits until after the loop, so that faults of the fields and texts that do not fit are
    // reported together, before a push step exists.
    problems.ThrowIfAny();
    PreparedPush p;
    p.records = checked.records;
    p.what = Messages.Count(static_cast<int64_t>(plan->messages.size()));
    // Index i counts the plan's messages, not the file's records. The plan is shared with the
    // verify step and outlives this function.
    p.push = [plan](ScaleClient& session, Progress* progress) {
        BlockedSend send;
        send.label = "push messages";
        send.unit = Messages;
        send.total = plan->messages.size();
        send.send = [&](std::size_t i, std::size_t) {
            return session.WriteMessage(plan->messages[i].first, plan->messages[i].second);
        };
        send.where = [&](std::size_t i, std::size_t) {
            return "message " + std::to_string(plan->messages[i].first) + " (file line " + std::to_string(plan->lines[i]) +
                   ")";
        };
        send.leftIfStopped = "the scale holds a mix of new and earlier messages";
        SendInBlocks(session, progress, send);
    };
    p.verify = [plan](ScaleClient& session, Progress*) {
        std::vector<Ordered> onScale;
        // Pulls all messages, not just the numbers sent. A pull that breaks off counts as a
        // failure, since a partial list would make messages seem to be missing.
        const ScaleResult<> pulled = session.PullMessages([&](Ordered&& m) { onScale.push_back(std::move(m)); });
        if (!pulled)
            session.Fail("verify: messages pull after " + Messages.Count(static_cast<int64_t>(onScale.size())),
                         pulled.Failure());
        std::vector<Ordered> expected;
        // The blanks are cut on this side as well; otherwise a text ending in a line break would
        // differ from the scale's even after a good push.
        for (const auto& [number, text] : plan->messages)
            expected.push_back(Ordered{{"Number", number}, {"MsgText", WithoutOuterBlanks(text)}});
        return CompareRecords("message", "Number", expected, onScale, Ordered{{"MsgText", ""}});
    };
    return p;
}

void AddMessageCommands(CLI::App& app, Context& ctx) {
    auto* messages = app.add_subcommand("messages", "label messages: push, pull, clear");
    // As with hotkeys, exactly one subcommand has to follow.
    messages->require_subcommand(1);
    AddPushCommand(*messages, ctx, "push", "send messages: a file of Number, MsgText records",
                   "messages file: .json, .jsonl or .csv", true, PrepareMessagePush);
    AddPullCommand(
        *messages, ctx, "pull", "read every message back", Messages,
        [](const Settings&) {
            return OutputShape{{{"Number"}, {"MsgText"}}, 0};
        },
        [](ScaleClient& session, RecordOutput& output, Progress* progress) {
            if (progress) progress->Begin("pull messages", 0, Messages);
            int64_t n = 0;
            const ScaleResult<> pulled = session.PullMessages([&](Ordered&& m) {
                StopIfInterrupted(Messages, n, 0, output);
                output.Add(m);
                if (progress) progress->Update(++n);
            });
            // The progress is ended for a failed pull too, and before the failure is reported.
            if (progress) progress->End(static_cast<bool>(pulled));
            if (!pulled) session.Fail("messages pull after " + Messages.Count(n), pulled.Failure());
        });
    AddSessionCommand(
        *messages, ctx, "clear", "empty the message memory (asks first)",
        [](ScaleClient& session) { session.Require(session.ClearMessages(), "messages clear"); }, "message memory cleared",
        "Empty the message memory");
}

}  // namespace kalto::cli
