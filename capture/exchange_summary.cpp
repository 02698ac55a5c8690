/*
 * Turns the decoded packets of a capture into text lines and totals. Each packet that decodes goes
 * to Take, which opens an exchange for a request, settles one for a reply and writes other bytes
 * straight out. A request reserves its line at once, so lines keep the order of the requests
 * though their text comes later: from the reply, from the next request on the same key, or from
 * Finish. Finish must come last, as it settles what still waits and gives the summary away.
 */
#include "capture/exchange_summary.hpp"

#include <cstdio>
#include <map>
#include <optional>

#include "capture/frame_meaning.hpp"
#include "link/frame.hpp"

namespace kalto {
namespace {

struct Pending {
    WireRecord request;
    int32_t attempt = 1;
    std::size_t line = 0;  // its line, written once the request is settled
};

constexpr int64_t MicrosPerSecond = 1000000;
constexpr int64_t SecondsPerDay = 86400;

// The time of day, UTC, to the microsecond.
std::string Clock(int64_t microseconds) {
    // The date is dropped by the remainder: 90061000005 microseconds are 90061 seconds, which
    // leave 3661, shown as 01:01:01.000005.
    const int64_t seconds = microseconds / MicrosPerSecond % SecondsPerDay;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%06lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(microseconds % MicrosPerSecond));
    return text;
}

std::string Where(const WireRecord& r) {
    if (r.channel == WireChannel::Serial) return "serial " + std::to_string(r.lineSpeed);
    return FormatEndpoint(r.host) + " > " + FormatEndpoint(r.scale);
}

// Two records belong to the same exchange when their keys are equal. The host counts by address
// without its port, so a request repeated from another port still meets its earlier attempt; all
// serial traffic shares one key.
std::string Key(const WireRecord& r) {
    if (r.channel == WireChannel::Serial) return "serial";
    return std::to_string(r.host.address) + " " + FormatEndpoint(r.scale);
}

std::string Header(const std::vector<uint8_t>& frame) {
    // A frame without a whole header has no argument to read.
    if (frame.size() < FramePayloadOffset) return "?";
    const auto argument = static_cast<uint16_t>(frame[1] | (frame[2] << 8));
    return std::to_string(frame[0]) + "/" + std::to_string(argument) + " " + CommandName(frame[0], argument);
}

class Summarizer {
public:
    explicit Summarizer(const SummaryOptions& o) : options(o) {}

    void Take(const WireRecord& r) {
        if (r.kind == WireKind::Request) {
            Request(r);
        } else if (r.kind == WireKind::Other) {
            summary.lines.push_back(Clock(r.microseconds) + "  " + Where(r) + "  " + std::to_string(r.wireBytes) +
                                    " other bytes" + (r.cutShort ? " (a packet cut short)" : ""));
        } else {
            Reply(r);
        }
    }

    CaptureSummary Finish() {
        for (auto& [key, p] : pending) Unanswered(p);
        pending.clear();
        return std::move(summary);
    }

private:
    // A key has at most one request waiting, so a new request settles the one before it as
    // unanswered. It counts as a retry when its frame equals that one, or the one last answered
    // badly. After a good reply neither is left, and the same frame starts again at attempt 1.
    void Request(const WireRecord& r) {
        ++summary.requests;
        const std::string key = Key(r);
        int32_t attempt = 1;
        if (auto it = pending.find(key); it != pending.end()) {
            if (it->second.request.frame == r.frame) attempt = it->second.attempt + 1;
            // Must run before the erase, which destroys the entry it reads.
            Unanswered(it->second);
            pending.erase(it);
        } else if (auto last = lastBad.find(key); last != lastBad.end() && last->second.request.frame == r.frame) {
            attempt = last->second.attempt + 1;
        }
        // Whatever this request was compared with is now history; a key is never in pending and
        // lastBad at once.
        lastBad.erase(key);
        if (attempt > 1) ++summary.retries;
        if (r.sumPresent && !r.sumGood) ++summary.wrongSums;
        summary.lines.emplace_back();
        // The place is kept as an index because the vector may move its strings as it grows.
        pending[key] = Pending{r, attempt, summary.lines.size() - 1};
    }

    void Reply(const WireRecord& r) {
        const std::string key = Key(r);
        const auto it = pending.find(key);
        // Counted before the match, so a stray reply with a wrong sum is counted too.
        if (r.sumPresent && !r.sumGood) ++summary.wrongSums;
        if (it == pending.end()) {
            // Without a request there is nothing to read the data by, so the empty frame makes
            // Result say no more than "data".
            summary.lines.push_back(Clock(r.microseconds) + "  " + Where(r) +
                                    "  reply with no request waiting: " + Result(r, {}));
            return;
        }
        // A copy, since the erase ends the entry and p is still needed for the line and for
        // lastBad.
        const Pending p = it->second;
        pending.erase(it);
        const double ms = static_cast<double>(r.microseconds - p.request.microseconds) / 1000.0;
        char time[32];
        std::snprintf(time, sizeof time, "%.1f ms", ms);
        summary.lines[p.line] = Start(p) + "  " + Result(r, p.request.frame) + "  " + time;
        // A refusal or a wrong sum is no answer: the same request again is a retry.
        if (r.kind == WireKind::Refused || (r.sumPresent && !r.sumGood)) lastBad[key] = p;
    }

    void Unanswered(const Pending& p) {
        ++summary.unanswered;
        summary.lines[p.line] = Start(p) + "  no reply";
    }

    // The request's half of the line, the same for answered and unanswered ones. The detail is
    // left out when it merely repeats the command name, as for a logout; the size test stands
    // first so that a short frame is not indexed. Attempt 2 is shown as [retry 1].
    std::string Start(const Pending& p) const {
        const WireRecord& q = p.request;
        std::string line = Clock(q.microseconds) + "  " + Where(q) + "  " + Header(q.frame);
        const std::string detail = RequestDetail(q.frame);
        if (q.frame.size() < FramePayloadOffset ||
            detail != CommandName(q.frame[0], static_cast<uint16_t>(q.frame[1] | (q.frame[2] << 8)))) {
            line += "  " + detail;
        }
        if (q.sumPresent && !q.sumGood) line += " (wrong sum)";
        if (p.attempt > 1) line += "  [retry " + std::to_string(p.attempt - 1) + "]";
        return line;
    }

    std::string Result(const WireRecord& r, const std::vector<uint8_t>& request) const {
        switch (r.kind) {
            case WireKind::Acknowledged: return "acknowledged";
            case WireKind::Refused: return "refused";
            default: break;
        }
        std::string text = "data";
        if (!request.empty()) text += ": " + ReplyDetail(request, r.frame, options.decimals);
        if (r.sumPresent && !r.sumGood) text += " (wrong sum)";
        if (r.cutShort) text += " (cut short)";
        return text;
    }

    SummaryOptions options;
    CaptureSummary summary;
    std::map<std::string, Pending> pending;
    // Per key, the last request that got a refusal or a reply with a wrong sum, with its attempt
    // number for the next retry to count on from.
    std::map<std::string, Pending> lastBad;
};

}  // namespace

CaptureSummary SummarizeCapture(const std::vector<CapturedPacket>& packets, const SummaryOptions& options) {
    Summarizer s(options);
    for (const CapturedPacket& p : packets) {
        // Packets that do not decode to a record are passed over without a line.
        if (const std::optional<WireRecord> r = DecodeCaptured(p, options.scalePort)) s.Take(*r);
    }
    return s.Finish();
}

}  // namespace kalto
