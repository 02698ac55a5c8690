// What a handle works with (kaltoScaleInfo, kaltoOptionsInfo) and the weight as the display
// shows it (kaltoScaleWeightEx).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "handle_support.hpp"
#include "kaltodrv.hpp"
#if !defined(_WIN32)
#include "support/serial_sim.hpp"
#endif
#include "support/settings_file.hpp"

namespace kalto::test {
namespace {

// Opens handles with chosen options and checks the settings they report as JSON, then checks the
// close and timeout options by the frames the simulator receives and the messages left behind, and
// last the weight as text. InfoOf serves the tests of the report: it asks once without a buffer
// for the size, proves that a buffer one byte short is left alone, fetches the text and parses it.
// The same size question works for kaltoOptionsInfo, which needs no handle.
nlohmann::json InfoOf(KaltoScale* scale) {
    const int32_t needed = kaltoScaleInfo(scale, nullptr, 0);
    EXPECT_GT(needed, 1);
    std::string text(static_cast<std::size_t>(needed), 'x');
    // One byte short writes nothing; the size asked for writes the text with its zero.
    EXPECT_EQ(kaltoScaleInfo(scale, text.data(), needed - 1), needed);
    // The fill of x shows whether the short call touched the buffer; a fill of zeros could hide a
    // terminator written too early.
    EXPECT_EQ(text, std::string(static_cast<std::size_t>(needed), 'x'));
    EXPECT_EQ(kaltoScaleInfo(scale, text.data(), needed), needed);
    EXPECT_EQ(text.back(), '\0');
    // The size counts the terminating zero, which is not part of the JSON.
    text.pop_back();
    return nlohmann::json::parse(text);
}

TEST(HandleInfo, NamesTheTargetAndTheSettingsInEffectButNeverTheLoginCode) {
    SimScale sim;
    sim.scale.loginCode = 4321;
    // The scale expects 4321 and the options do not name it, so the open succeeds only if the code
    // is taken from this file.
    const SettingsFile file("[Default]\nLoginCode=4321\nUse Message2=1\n[Decimal]\nPosition=3\n[Function]\nisShowIce=1\n");
    KaltoScale* h = nullptr;
    const std::string options = "settings=" + file.Path() + ";retries=2;interval=1000;recomdays=1";
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &h), KALTO_OK) << LastMessage(nullptr);
    sim.scale.ClearReceived();
    const nlohmann::json info = InfoOf(h);
    EXPECT_EQ(info["target"], UdpTarget(sim));
    // A UDP target has no line speed, which is told as 0.
    EXPECT_EQ(info["baud"], 0);
    EXPECT_EQ(info["decimal"], 3);
    EXPECT_EQ(info["message2"], true);
    EXPECT_EQ(info["ice"], true);
    EXPECT_EQ(info["recomdays"], true);
    EXPECT_EQ(info["retries"], 2);
    EXPECT_EQ(info["interval"], 1000);
    EXPECT_EQ(info["codepage"], "cp1252");
    EXPECT_EQ(info.dump().find("4321"), std::string::npos) << info.dump();
    EXPECT_EQ(sim.Received().size(), 0u) << "the info asks nothing of the scale";
    // A null buffer asks for the size only together with a size of 0; with 10 it is refused.
    EXPECT_EQ(kaltoScaleInfo(h, nullptr, 10), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleInfo(nullptr, nullptr, 0), KALTO_ERR_BAD_ARGUMENT);
    kaltoScaleClose(h);
}

#if !defined(_WIN32)  // a pseudo-terminal stands for the line
TEST(HandleInfo, ASerialLoginTellsTheSpeedTheScaleAnsweredAt) {
    SerialSimScale scale(38400);
    KaltoScale* h = nullptr;
    // The target names 9600 while the scale runs at 38400, so the login has to get its answer at
    // another speed than the one given.
    const std::string target = "serial:" + scale.Port() + ":9600";
    ASSERT_EQ(kaltoScaleOpen(target.c_str(), "interval=500", &h), KALTO_OK)
        << LastMessage(nullptr);  // room for the due acknowledgement
    const nlohmann::json info = InfoOf(h);
    EXPECT_EQ(info["baud"], 38400);
    // The target is told as it was given, so the speed in it and the baud field may differ, here
    // 9600 and 38400.
    EXPECT_EQ(info["target"], target);
    kaltoScaleClose(h);
}
#endif

TEST(HandleInfo, OptionsGiveTheirSettingsWithoutAScale) {
    const SettingsFile file("[Decimal]\nPosition=0\n[Language]\nCode=Sri Lanka\n");
    const std::string options = "settings=" + file.Path() + ";codepage=latin1";
    const int32_t needed = kaltoOptionsInfo(options.c_str(), nullptr, 0);
    ASSERT_GT(needed, 1) << LastMessage(nullptr);
    std::string text(static_cast<std::size_t>(needed), '\0');
    ASSERT_EQ(kaltoOptionsInfo(options.c_str(), text.data(), needed), needed);
    text.pop_back();
    const nlohmann::json info = nlohmann::json::parse(text);
    EXPECT_EQ(info["decimal"], 0);
    // The file's Sri Lanka comes back in capitals.
    EXPECT_EQ(info["language"], "SRI LANKA");
    EXPECT_EQ(info["codepage"], "latin1");
    EXPECT_FALSE(info.contains("target"));
    EXPECT_EQ(nlohmann::json::parse(kaltodrv::Scale::optionsInfo(""))["decimal"], 2) << "the defaults";

    EXPECT_EQ(kaltoOptionsInfo("retries=99", nullptr, 0), KALTO_ERR_BAD_ARGUMENT);
    // A failure without a handle leaves its message to be read through the null handle.
    EXPECT_NE(LastMessage(nullptr).find("retries"), std::string::npos) << LastMessage(nullptr);
    EXPECT_EQ(kaltoOptionsInfo("/nonexistent/kalto.ini", nullptr, 0), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoOptionsInfo("", nullptr, 5), KALTO_ERR_BAD_ARGUMENT);
}

TEST(HandleInfo, CloseWithoutTheCheckSendsTheLogoutAlone) {
    SimScale sim;
    KaltoScale* h = nullptr;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "check=0", &h), KALTO_OK) << LastMessage(nullptr);
    EXPECT_EQ(kaltoScaleClose(h), KALTO_OK);
    const auto frames = sim.Received();
    // Login and logout; a close with its check would send one frame more between them, 3 in all.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].Argument(), 2) << "logout";
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "check=2", &h), KALTO_ERR_BAD_ARGUMENT);
}

TEST(HandleInfo, CloseWaitMakesTheCloseOneAttemptEachOfItsOwnInterval) {
    SimScale sim;
    KaltoScale* h = nullptr;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "retries=10;interval=60000;closewait=50", &h), KALTO_OK)
        << LastMessage(nullptr);
    char json[512] = {};
    ASSERT_GT(kaltoScaleInfo(h, json, sizeof json), 0);
    const auto info = nlohmann::json::parse(json);
    EXPECT_EQ(info["closewait"], 50);
    EXPECT_EQ(info["check"], true);
    sim.scale.faults.silent = true;
    sim.scale.ClearReceived();
    // Without the option the silent scale would hold the close for eleven attempts of a minute.
    EXPECT_EQ(kaltoScaleClose(h), KALTO_ERR_NO_ANSWER);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 1u) << "one check, no logout for a scale that did not answer it";
    EXPECT_EQ(frames[0].Argument(), 3);
    // 0 and 600001 try the two ends of the range, and x is no number.
    for (const char* bad : {"closewait=0", "closewait=600001", "closewait=x"}) {
        EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), bad, &h), KALTO_ERR_BAD_ARGUMENT) << bad;
    }
}

TEST(HandleInfo, SetTimeoutsChangesTheRetriesAndIntervalBetweenCalls) {
    SimScale sim;
    KaltoScale* h = nullptr;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "retries=0;interval=200", &h), KALTO_OK) << LastMessage(nullptr);
    // One value of each pair is just out of range and the other is good, so each limit is tried
    // alone: retries at -1 and 11, the interval at 0 and 600001.
    for (const auto& [retries, interval] : {std::pair{-1, 100}, {11, 100}, {2, 0}, {2, 600001}}) {
        EXPECT_EQ(kaltoScaleSetTimeouts(h, retries, interval), KALTO_ERR_BAD_ARGUMENT) << retries << " " << interval;
    }
    ASSERT_EQ(kaltoScaleSetTimeouts(h, 2, 300), KALTO_OK) << LastMessage(h);
    char json[512] = {};
    ASSERT_GT(kaltoScaleInfo(h, json, sizeof json), 0);
    EXPECT_EQ(nlohmann::json::parse(json)["retries"], 2);
    EXPECT_EQ(nlohmann::json::parse(json)["interval"], 300);
    sim.scale.faults.silent = true;
    sim.scale.ClearReceived();
    EXPECT_EQ(kaltoScaleItemsClear(h), KALTO_ERR_NO_ANSWER);
    // 2 retries make 3 attempts, and 300 ms is the new interval: the call uses the values set
    // after the open, not the 0 and 200 of the options.
    EXPECT_NE(LastMessage(h).find("after 3 attempts of 300 ms"), std::string::npos) << LastMessage(h);
    EXPECT_EQ(kaltoScaleSetTimeouts(nullptr, 1, 1), KALTO_ERR_BAD_ARGUMENT);
    // The scale is still silent, so the close has to wait in vain; one attempt of 100 ms keeps
    // that short.
    ASSERT_EQ(kaltoScaleSetTimeouts(h, 0, 100), KALTO_OK);
    kaltoScaleClose(h);
}

using HandleWeightText = OpenScale;

TEST_F(HandleWeightText, GivesTheDisplaysTextWithTheNumber) {
    // A double keeps no trailing zeros, so the text has to follow the scale's decimals: 1.5 with 3
    // of them is 1.500, and 12 with none has no point.
    const struct {
        double weight;
        int decimals;
        const char* text;
    } cases[] = {{1.5, 3, "1.500"}, {-0.25, 3, "-0.250"}, {12.0, 0, "12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sim.scale.memory.weight.SetWeight(c.weight, c.decimals);
        double w = 0;
        int32_t stable = 0;
        char text[16] = "junk";
        ASSERT_EQ(kaltoScaleWeightEx(scale, &w, &stable, text, sizeof text), KALTO_OK) << LastMessage(scale);
        EXPECT_DOUBLE_EQ(w, c.weight);
        EXPECT_EQ(stable, 1);
        EXPECT_STREQ(text, c.text);
    }
    sim.scale.memory.weight.SetWeight(1.5, 3);
    // Room for two characters and the zero, so 1.500 is cut to its first two, and the call still
    // succeeds.
    char shortText[3] = "xx";
    double w = 0;
    ASSERT_EQ(kaltoScaleWeightEx(scale, &w, nullptr, shortText, sizeof shortText), KALTO_OK);
    EXPECT_STREQ(shortText, "1.") << "cut to the size with its zero";
    sim.scale.memory.weight.SetUnstable();
    char blank[16] = "junk";
    // Starts at 1, so that the 0 checked below must come from the call.
    int32_t stable = 1;
    ASSERT_EQ(kaltoScaleWeightEx(scale, &w, &stable, blank, sizeof blank), KALTO_OK);
    EXPECT_EQ(stable, 0);
    EXPECT_STREQ(blank, "");
    // A null text with size 0 means that no text is wanted; with size 8 it promises room that is
    // not there and is refused.
    EXPECT_EQ(kaltoScaleWeightEx(scale, &w, nullptr, nullptr, 0), KALTO_OK);
    EXPECT_EQ(kaltoScaleWeightEx(scale, &w, nullptr, nullptr, 8), KALTO_ERR_BAD_ARGUMENT);
    // The wrapper lives inside the lambda, so its own handle is closed again before the reading is
    // checked, while the fixture's handle stays open.
    const kaltodrv::Scale::Reading r = [&] {
        sim.scale.memory.weight.SetWeight(2.125, 3);
        kaltodrv::Scale wrapped(UdpTarget(sim), "interval=1000");
        return wrapped.reading();
    }();
    EXPECT_EQ(r.text, "2.125");
    EXPECT_TRUE(r.stable);
}

}  // namespace
}  // namespace kalto::test
