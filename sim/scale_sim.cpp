#include "sim/scale_sim.hpp"

#include "platform/system.hpp"

namespace kalto::sim {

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
    log.push_back(ReceivedFrame{MonotonicMs(), std::vector<uint8_t>(bytes.begin(), bytes.end()), from});
    if (faults.silent) return Reply{};
    if (faults.refuseAll) return Reply::Refusal();
    Request request;
    request.bytes = bytes;
    request.command = bytes.empty() ? 0 : bytes[0];
    request.argument = bytes.size() < 3 ? 0 : static_cast<uint16_t>(bytes[1] | (bytes[2] << 8));
    if (bytes.size() > FramePayloadOffset) {
        request.payload = bytes.subspan(FramePayloadOffset, std::min(PayloadSize, bytes.size() - FramePayloadOffset));
    }
    Reply reply = dispatcher.Dispatch(*this, request);
    if (faults.ackForData && reply.kind == Reply::Data) return Reply::Acknowledge();
    if (faults.dataForAck && reply.kind == Reply::Ack) return Reply::WithPayload(request, {});
    return reply;
}

void ScaleSim::LogDropped(std::span<const uint8_t> bytes, const Endpoint& from) {
    std::lock_guard<std::mutex> hold(mutex);
    log.push_back(ReceivedFrame{MonotonicMs(), std::vector<uint8_t>(bytes.begin(), bytes.end()), from});
}

std::vector<ReceivedFrame> ScaleSim::Received() {
    std::lock_guard<std::mutex> hold(mutex);
    return log;
}

std::size_t ScaleSim::ReceivedCount() {
    std::lock_guard<std::mutex> hold(mutex);
    return log.size();
}

void ScaleSim::ClearReceived() {
    std::lock_guard<std::mutex> hold(mutex);
    log.clear();
}

bool ScaleSim::ShouldDrop() {
    std::lock_guard<std::mutex> hold(mutex);
    ++framesSeen;
    if (framesSeen <= faults.dropFirst) {
        ++injected.dropped;
        return true;
    }
    if (faults.dropRate <= 0.0) return false;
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
    if (faults.delayEvery > 0 && repliesSent % faults.delayEvery != 0) return 0;
    ++injected.delayed;
    return faults.delayMs;
}

ScaleSim::FaultCounts ScaleSim::Injected() {
    std::lock_guard<std::mutex> hold(mutex);
    return injected;
}

}  // namespace kalto::sim
