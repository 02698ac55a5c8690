// The header-only C++ wrapper: RAII handle, exceptions with the code, pulls as ranges and
// functions.
#include "kaltodrv.hpp"

#include <stdexcept>

#include "handle_support.hpp"

namespace kalto {
namespace {

// Drives kaltodrv::Scale against a simulated scale and checks what it adds to the C calls: the
// login lasts as long as the object that owns it, a move hands the handle on, and failed calls
// throw kaltodrv::Error with a code and a text. The three items are shared by the pull tests, so
// that a pull still has a record left when a function stops it early.
constexpr const char* ThreeItems = R"([{"LFCode":1,"Name":"a"},{"LFCode":2,"Name":"b"},{"LFCode":3,"Name":"c"}])";

TEST(CppWrapper, TheObjectOwnsTheLoginAndPullsComeAsARange) {
    test::SimScale sim;
    {
        kaltodrv::Scale scale(test::UdpTarget(sim));
        EXPECT_TRUE(sim.scale.loggedIn);
        EXPECT_EQ(scale.itemsPush(ThreeItems), 3);
        const std::vector<std::string> items = scale.itemsPull();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_NE(items[2].find(R"("Name":"c")"), std::string::npos);
        kaltodrv::Scale moved = std::move(scale);
        // Reading the moved-from object is intended: its null handle leaves one owner, so one
        // destructor logs out.
        EXPECT_EQ(scale.native(), nullptr);
        EXPECT_EQ(moved.itemsPull().size(), 3u);
    }
    EXPECT_FALSE(sim.scale.loggedIn) << "the destructor logged out";
}

TEST(CppWrapper, FailuresThrowTheCodeAndTheDetail) {
    test::SimScale sim;
    try {
        // The constructor opens the handle, so a wrong code shows as an exception and no object
        // exists afterwards.
        kaltodrv::Scale scale("udp:" + sim.Address() + ":" + std::to_string(sim.Port()), "login=0001");
        FAIL() << "a wrong login code opens nothing";
    } catch (const kaltodrv::Error& e) {
        EXPECT_EQ(e.code(), KALTO_ERR_LOGIN);
        EXPECT_NE(std::string(e.what()).find("login code"), std::string::npos) << e.what();
    }
    kaltodrv::Scale scale(test::UdpTarget(sim));
    try {
        scale.itemsPush(R"([{"LFCode":1}])");
        FAIL();
    } catch (const kaltodrv::Error& e) {
        EXPECT_EQ(e.code(), KALTO_ERR_BAD_ARGUMENT);
        EXPECT_NE(std::string(e.what()).find("item 1 (Name): required"), std::string::npos) << e.what();
    }
}

TEST(CppWrapper, AMovedFromScaleSaysItHasNoHandleNotAnotherCallsText) {
    test::SimScale sim;
    kaltodrv::Scale scale(test::UdpTarget(sim));
    kaltodrv::Scale moved = std::move(scale);
    // The thread's last failed open leaves its text behind.
    EXPECT_THROW(kaltodrv::Scale(test::UdpTarget(sim), "login=0001"), kaltodrv::Error);
    try {
        scale.itemsClear();
        FAIL() << "a moved-from Scale has no scale";
    } catch (const kaltodrv::Error& e) {
        EXPECT_EQ(e.code(), KALTO_ERR_BAD_ARGUMENT);
        EXPECT_NE(std::string(e.what()).find("no handle"), std::string::npos) << e.what();
        // The open above failed over its login code; that word here would mean its text was taken
        // for this call's.
        EXPECT_EQ(std::string(e.what()).find("login"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(moved.itemsClear());
}

TEST(CppWrapper, AFunctionStopsThePullOrThrowsThroughIt) {
    test::SimScale sim;
    kaltodrv::Scale scale(test::UdpTarget(sim));
    scale.itemsPush(ThreeItems);
    int seen = 0;
    // True goes on and false stops, the reverse of the C callback. The first record gives 1 < 2,
    // the second 2 < 2, so the pull ends with 2 of 3.
    EXPECT_EQ(scale.itemsPull([&](const char*, int32_t, int32_t) { return ++seen < 2; }), 2);
    EXPECT_EQ(seen, 2);
    EXPECT_THROW(scale.itemsPull([](const char*, int32_t, int32_t) -> bool { throw std::logic_error("host"); }),
                 std::logic_error);
    EXPECT_EQ(scale.itemsPull().size(), 3u) << "the handle works on";
    int32_t lastDone = 0;
    scale.onProgress([&](int32_t done, int32_t) { lastDone = done; });
    scale.itemsPull();
    EXPECT_EQ(lastDone, 3);
}

}  // namespace
}  // namespace kalto
