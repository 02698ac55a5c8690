// The attempt loop's trace lines, for datagram and for serial exchanges.
#include "link/attempt_trace.hpp"

#include <string>

namespace kalto {

// A datagram exchange gets a line for every attempt, the first included; a serial one stays silent
// at attempt 0 and notes only the retries.
void AttemptTrace::Attempt(int32_t attempt, int32_t retryCount) {
    if (!trace.On()) return;
    if (datagram) {
        trace.Line("ARetryCnt=" + std::to_string(attempt) + ",FRetryCount=" + std::to_string(retryCount));
    } else if (attempt > 0) {
        trace.Retry(attempt);
    }
}

void AttemptTrace::Sending(std::span<const uint8_t> bytes, int32_t attempt) {
    if (!trace.On()) return;
    if (datagram) {
        trace.Line(">>>>>>Send data<<<<<<<< ARetryCnt=" + std::to_string(attempt));
        trace.Dump(bytes, true);
        trace.Line("");
        trace.Line("Udp1.SendBuffer-before ARetryCnt=" + std::to_string(attempt));
    } else {
        trace.Line(">>>>>>Send data<<<<<<<<");
        trace.PacketDump(bytes);
        trace.Line("");
    }
}

void AttemptTrace::Waited(bool readable) {
    if (!trace.On() || !datagram) return;
    trace.Line(readable ? "udp1.Binding.Readable=true" : "udp1.Binding.Readable=false");
}

void AttemptTrace::Taken() {
    if (trace.On() && datagram) trace.Line("udp1.Binding.Recv-ok");
}

// Takes a count, not an index: with retryCount 6, attempts 0 to 6 went out, the loop passes 7, and
// the closing line reads ARetryCnt=7,FRetryCount=6, which is the overrun the last line states.
void AttemptTrace::GaveUp(int32_t attempts, int32_t retryCount) {
    if (!trace.On() || !datagram) return;
    Attempt(attempts, retryCount);
    trace.Line("ARetryCnt>FRetryCount");
}

// The loop calls this before Finished, so a datagram exchange's failure text is already in the
// trace when it is saved.
void AttemptTrace::Failed(const char* what) {
    if (trace.On()) trace.Line(std::string("E.message=") + what);
}

void AttemptTrace::Finished() {
    if (trace.On() && datagram) trace.Save();
}

}  // namespace kalto
