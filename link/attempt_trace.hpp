#pragma once
// The lines the attempt loop adds to the link's trace, in the words each line's exchanges have
// always been traced in: a datagram exchange numbers its attempts, tells each wait's end and
// writes the trace file when it is over; a serial one shows each packet and each retry.
#include <cstdint>
#include <span>

#include "link/channel.hpp"
#include "link/trace.hpp"

namespace kalto {

class AttemptTrace {
public:
    AttemptTrace(LinkTrace& lines, WireFormat format) : trace(lines), datagram(format == WireFormat::Datagram) {}

    // An attempt begins (attempt 0 is the first send).
    void Attempt(int32_t attempt, int32_t retryCount);
    // The bytes of an attempt go out.
    void Sending(std::span<const uint8_t> bytes, int32_t attempt);
    // A wait for bytes ended: something to read, or not (time up, a stop).
    void Waited(bool readable);
    // What the wait found was taken.
    void Taken();
    // Every attempt went unanswered; `attempts` were made.
    void GaveUp(int32_t attempts, int32_t retryCount);
    // The socket failed with this text.
    void Failed(const char* what);
    // The exchange is over.
    void Finished();

private:
    LinkTrace& trace;
    bool datagram;
};

}  // namespace kalto
