#pragma once
// Where the link's attempt loop reads the time and takes its pauses. The real clock is the
// system's monotonic one, and a pause sleeps; the waits for bytes are the channel's own, until a
// deadline on this clock. Tests drive a clock of their own, which their fake channel advances,
// so the order of an exchange's events needs no real wait.
#include <cstdint>

namespace kalto {

class LinkClock {
public:
    virtual ~LinkClock() = default;
    // Milliseconds on a clock that never goes back; deadlines are read on it.
    virtual int64_t NowMs() = 0;
    // Lets `ms` milliseconds pass (the real clock sleeps, never spins).
    virtual void Pause(int32_t ms) = 0;
};

// The system's monotonic clock, shared by every link (it holds no state).
LinkClock& SystemClock();

}  // namespace kalto
