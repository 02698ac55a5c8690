// Many handles to many scales at once from several threads; calls on one handle from two
// threads are serialised.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "handle_support.hpp"

namespace kalto {
namespace {

using test::Collected;
using test::LastMessage;

// Sixteen scales shared by four threads make four scales each, and 24 items fill several frames,
// so exchanges with different scales overlap in time.
constexpr int Scales = 16;
constexpr int Threads = 4;
constexpr int ItemsPerScale = 24;

// Scale s's own items: numbers and names that no other scale holds.
std::string ItemsOf(int s) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < ItemsPerScale; ++i) {
        // Scale 0 holds the numbers 1000 to 1023 and scale 15 those from 16000 to 16023. The
        // ranges stay apart as long as a scale has no more than 1000 items. Tare runs from 0 to
        // 0.023, which keeps to the three decimals that WeightUnit 4 allows.
        items.push_back({{"LFCode", 1000 * (s + 1) + i},
                         {"Name", "Käse " + std::to_string(s) + "/" + std::to_string(i)},
                         {"UnitPrice", 1.25 + s},
                         {"WeightUnit", 4},
                         {"Tare", i / 1000.0}});
    }
    return items.dump();
}

TEST(HandleThreads, SixteenScalesFromFourThreadsEachKeepItsOwnData) {
    std::vector<std::unique_ptr<test::SimScale>> sims;
    for (int s = 0; s < Scales; ++s) sims.push_back(std::make_unique<test::SimScale>());
    std::atomic<int> failures{0};
    // One slot per scale, sized before the threads start. Each thread writes just the slots of its
    // own scales, so the strings need no lock; the failure count is shared and therefore atomic.
    std::vector<std::string> faults(Scales);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // Steps by the number of threads: thread 1 takes scales 1, 5, 9 and 13. No scale is
            // visited twice.
            for (int s = t; s < Scales; s += Threads) {
                KaltoScale* h = nullptr;
                auto fail = [&](const std::string& what) {
                    // When the open failed, h is still null, and the message is then the one kept
                    // without a handle.
                    faults[static_cast<std::size_t>(s)] = what + ": " + LastMessage(h);
                    ++failures;
                };
                if (kaltoScaleOpen(test::UdpTarget(*sims[static_cast<std::size_t>(s)]).c_str(), "", &h) != KALTO_OK) {
                    fail("open");
                    continue;
                }
                const std::string items = ItemsOf(s);
                Collected pulled;
                if (kaltoScaleItemsPush(h, items.c_str()) != ItemsPerScale) {
                    fail("push");
                } else if (kaltoScaleItemsPull(h, &Collected::Take, &pulled) != ItemsPerScale) {
                    fail("pull");
                } else {
                    auto expected = nlohmann::json::parse(items);
                    for (int i = 0; i < ItemsPerScale; ++i) {
                        const auto got = nlohmann::json::parse(pulled.json[static_cast<std::size_t>(i)]);
                        // Compares by position, so the pull must also keep the order of the push.
                        // An item from another scale would differ in its number and its name.
                        if (got["LFCode"] != expected[static_cast<std::size_t>(i)]["LFCode"] ||
                            got["Name"] != expected[static_cast<std::size_t>(i)]["Name"] ||
                            got["Tare"] != expected[static_cast<std::size_t>(i)]["Tare"]) {
                            fail("item " + std::to_string(i) + " came back as " + got.dump());
                            break;
                        }
                    }
                }
                // Also runs after a failed push or pull, so the scale is logged out either way;
                // after a failed open the loop has already moved on.
                if (kaltoScaleClose(h) != KALTO_OK) fail("close");
            }
        });
    }
    // The faults may be read only after the joins, when no thread writes them any more.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    for (int s = 0; s < Scales; ++s) EXPECT_EQ(faults[static_cast<std::size_t>(s)], "") << "scale " << s;
    for (const auto& sim : sims) {
        auto lock = sim->scale.Lock();
        EXPECT_EQ(sim->scale.memory.plus.Records().size(), static_cast<std::size_t>(ItemsPerScale));
        EXPECT_FALSE(sim->scale.loggedIn);
    }
}

TEST(HandleThreads, TwoThreadsOnOneHandleTakeTurns) {
    test::SimScale sim;
    KaltoScale* h = nullptr;
    ASSERT_EQ(kaltoScaleOpen(test::UdpTarget(sim).c_str(), "", &h), KALTO_OK);
    ASSERT_EQ(kaltoScaleItemsPush(h, ItemsOf(0).c_str()), ItemsPerScale);
    constexpr int Rounds = 20;
    std::atomic<int> good{0};
    std::thread puller([&] {
        // With a null callback the pull just counts, so no collector has to be shared or filled
        // here.
        for (int i = 0; i < Rounds; ++i) good += kaltoScaleItemsPull(h, nullptr, nullptr) == ItemsPerScale ? 1 : 0;
    });
    std::thread weigher([&] {
        double w = 0;
        for (int i = 0; i < Rounds; ++i) good += kaltoScaleWeight(h, &w, nullptr) == KALTO_OK ? 1 : 0;
    });
    // Both threads use the handle, so they must have ended before it is closed below.
    puller.join();
    weigher.join();
    // Twenty pulls and twenty weighings make 40. A reply that reached the wrong call would spoil
    // its result and lower the sum.
    EXPECT_EQ(good.load(), 2 * Rounds) << "every call done, none disturbed by the other";
    kaltoScaleClose(h);
}

}  // namespace
}  // namespace kalto
