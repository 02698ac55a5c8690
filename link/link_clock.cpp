#include "link/link_clock.hpp"

#include "platform/system.hpp"

namespace kalto {
namespace {

class MonotonicClock final : public LinkClock {
public:
    int64_t NowMs() override { return MonotonicMs(); }
    void Pause(int32_t ms) override { PauseMs(ms); }
};

}  // namespace

LinkClock& SystemClock() {
    static MonotonicClock clock;
    return clock;
}

}  // namespace kalto
