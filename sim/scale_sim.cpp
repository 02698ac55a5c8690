/*
 * Keeps the state of one simulated scale, answers the frames handed to it and decides which faults
 * strike. A server asks ShouldDrop first and then calls either LogDropped or Answer, so a frame
 * enters the history once. Delays, replays and cuts are only decided and counted here; carrying
 * them out is left to the server. The methods called from outside take the mutex themselves, and
 * since it is not recursive, a thread that holds Lock() must not call them. Record and Ordered
 * expect it to be held already.
 */
#include "sim/scale_sim.hpp"

#include <algorithm>

#include "platform/system.hpp"

namespace kalto::sim {

// The seed given here lasts until ShouldDrop meets a faults.seed that differs from seededWith,
// which starts at 0.
ScaleSim::ScaleSim() : random(1) {
    RegisterSessionHandlers(dispatcher);
    RegisterStatusHandlers(dispatcher);  // before the stores' block reads: its selector is the narrowest
    RegisterPluHandlers(dispatcher);
    RegisterMessageHandlers(dispatcher);
    RegisterSalesHandlers(dispatcher);
    RegisterNutritionHandlers(dispatcher);
}

Reply ScaleSim::Answer(std::span<const uint8_t> bytes, const Endpoint& from) {
    std::lock_guard<std::mutex> hold(mutex);
    // Recorded before the fault checks, so frames that get silence or a refusal are in the history
    // too.
    Record(bytes, from);
    // Silence is tested first and wins when both faults are set. Neither path reaches a handler,
    // so memory stays as it was.
    if (faults.silent) return Reply{};
    if (faults.refuseAll) return Reply::Refusal();
    Request request;
    request.bytes = bytes;
    request.command = bytes.empty() ? 0 : bytes[0];
    // Low byte first: 0x34 0x12 reads as 0x1234. A frame too short to hold an argument counts as
    // argument 0.
    request.argument = bytes.size() < 3 ? 0 : static_cast<uint16_t>(bytes[1] | (bytes[2] << 8));
    if (bytes.size() > FramePayloadOffset) {
        request.payload = bytes.subspan(FramePayloadOffset, std::min(PayloadSize, bytes.size() - FramePayloadOffset));
    }
    Reply reply = dispatcher.Dispatch(*this, request);
    // The handler has already run, so its changes to memory stand although the host sees the other
    // kind of reply.
    if (faults.ackForData && reply.kind == Reply::Data) return Reply::Acknowledge();
    if (faults.dataForAck && reply.kind == Reply::Ack) return Reply::WithPayload(request, {});
    return reply;
}

void ScaleSim::LogDropped(std::span<const uint8_t> bytes, const Endpoint& from) {
    std::lock_guard<std::mutex> hold(mutex);
    Record(bytes, from);
}

void ScaleSim::Record(std::span<const uint8_t> bytes, const Endpoint& from) {
    ++receivedCount;
    if (history.size() < historyLimit) {
        history.push_back(ReceivedFrame{MonotonicMs(), std::vector<uint8_t>(bytes.begin(), bytes.end()), from});
        return;
    }
    // Full: the oldest slot takes the new frame, reusing its bytes' storage.
    ReceivedFrame& slot = history[oldest];
    slot.atMs = MonotonicMs();
    slot.bytes.assign(bytes.begin(), bytes.end());
    slot.from = from;
    // With a limit of 3, frame D overwrites A in A B C and oldest becomes 1; Ordered then reads
    // slots 1, 2, 0 and returns B C D.
    oldest = (oldest + 1) % history.size();
}

std::vector<ReceivedFrame> ScaleSim::Ordered() const {
    std::vector<ReceivedFrame> ordered(history.begin() + static_cast<std::ptrdiff_t>(oldest), history.end());
    ordered.insert(ordered.end(), history.begin(), history.begin() + static_cast<std::ptrdiff_t>(oldest));
    return ordered;
}

std::vector<ReceivedFrame> ScaleSim::Received() {
    std::lock_guard<std::mutex> hold(mutex);
    return Ordered();
}

std::size_t ScaleSim::ReceivedCount() {
    std::lock_guard<std::mutex> hold(mutex);
    return receivedCount;
}

void ScaleSim::ClearReceived() {
    std::lock_guard<std::mutex> hold(mutex);
    history.clear();
    // Has to go back to 0 with the emptied history, or Ordered would start past its end. The fault
    // counters are not reset.
    oldest = 0;
    receivedCount = 0;
}

void ScaleSim::SetHistoryLimit(std::size_t frames) {
    std::lock_guard<std::mutex> hold(mutex);
    // Oldest first, then cut to the newest that fit.
    std::vector<ReceivedFrame> ordered = Ordered();
    // At least one slot, since a full ring writes to history[oldest] and takes a remainder by its
    // size.
    historyLimit = std::max<std::size_t>(frames, 1);
    if (ordered.size() > historyLimit)
        ordered.erase(ordered.begin(), ordered.end() - static_cast<std::ptrdiff_t>(historyLimit));
    // Stored oldest first with oldest at 0, so that after a raised limit Record can append behind
    // the newest frame.
    history = std::move(ordered);
    oldest = 0;
}

std::size_t ScaleSim::HistoryLimit() {
    std::lock_guard<std::mutex> hold(mutex);
    return historyLimit;
}

bool ScaleSim::ShouldDrop() {
    std::lock_guard<std::mutex> hold(mutex);
    ++framesSeen;
    // Counts from the construction of the scale: once five frames have been seen, setting
    // dropFirst to 2 drops none.
    if (framesSeen <= faults.dropFirst) {
        ++injected.dropped;
        return true;
    }
    if (faults.dropRate <= 0.0) return false;
    // Reseeds only when the seed changes; doing it per frame would repeat the same draw for ever.
    if (seededWith != faults.seed) {
        random.seed(faults.seed);
        seededWith = faults.seed;
    }
    const bool drop = std::uniform_real_distribution<double>(0.0, 1.0)(random) < faults.dropRate;
    if (drop) ++injected.dropped;
    return drop;
}

int32_t ScaleSim::NextDelayMs() {
    std::lock_guard<std::mutex> hold(mutex);
    ++repliesSent;
    if (faults.delayMs <= 0) return 0;
    // With delayEvery 3, the third, sixth and ninth replies wait. Replies are counted even while
    // no delay is set.
    if (faults.delayEvery > 0 && repliesSent % faults.delayEvery != 0) return 0;
    ++injected.delayed;
    return faults.delayMs;
}

ScaleSim::DataReplyPlan ScaleSim::PlanDataReply(const Reply& reply) {
    std::lock_guard<std::mutex> hold(mutex);
    const uint8_t command = reply.frame[0];
    const auto struck = [&](const ReplyWindow& w) {
        if (w.command >= 0 && w.command != command) return false;
        // A window with a command is measured against that command's own count, one without
        // against all data replies. Both counts rise only at the end, so the first reply has index
        // 0.
        return w.Contains(w.command >= 0 ? dataRepliesTo[command] : dataReplies);
    };
    DataReplyPlan plan;
    const auto depth = static_cast<std::size_t>(std::max(faults.replayDepth, 1));
    if (faults.replayPrevious && recentDataReplies.size() >= depth && struck(faults.replayed)) {
        // Depth 1 picks the previous reply; depth 3 with A B C remembered picks A.
        plan.replayFirst = recentDataReplies[recentDataReplies.size() - depth];
        ++injected.replayed;
    }
    if (faults.replyLength >= 0 && struck(faults.cut)) {
        plan.length = faults.replyLength;
        ++injected.cut;
    }
    // Added only after the replay was chosen, or depth 1 would replay the current reply itself.
    recentDataReplies.push_back(reply);
    while (recentDataReplies.size() > depth) recentDataReplies.pop_front();
    ++dataReplies;
    ++dataRepliesTo[command];
    return plan;
}

bool ScaleSim::StrikeStaleReplay(const Reply& reply) {
    std::lock_guard<std::mutex> hold(mutex);
    const uint8_t command = reply.frame[0];
    const ReplyWindow& w = faults.staleReplayed;
    // Taken before the counters rise, so indexes start at 0. The counters advance even while the
    // fault is off.
    const int32_t index = w.command >= 0 ? staleCandidatesTo[command] : staleCandidates;
    ++staleCandidates;
    ++staleCandidatesTo[command];
    if (!faults.replayStale || (w.command >= 0 && w.command != command) || !w.Contains(index)) return false;
    ++injected.staleReplayed;
    return true;
}

int32_t ScaleSim::DuplicateDelayMs() {
    std::lock_guard<std::mutex> hold(mutex);
    // A delay of 0 still means a second copy; only a negative value means none.
    if (faults.duplicateAfterMs < 0) return -1;
    ++injected.duplicated;
    return faults.duplicateAfterMs;
}

ScaleSim::FaultCounts ScaleSim::Injected() {
    std::lock_guard<std::mutex> hold(mutex);
    return injected;
}

}  // namespace kalto::sim
