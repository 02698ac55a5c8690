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

// Reads the info as a C caller does: a null buffer with size 0 asks for the size, then a second
// call fills a buffer of that size. The size includes the closing zero. Along the way it checks
// that a buffer one byte short is left untouched while the needed size is still returned.
nlohmann::json InfoOf(KaltoScale* scale) {
    const int32_t needed = kaltoScaleInfo(scale, nullptr, 0);
    EXPECT_GT(needed, 1);
    std::string text(static_cast<std::size_t>(needed), 'x');
    // One byte short writes nothing; the size asked for writes the text with its zero.
    EXPECT_EQ(kaltoScaleInfo(scale, text.data(), needed - 1), needed);
    EXPECT_EQ(text, std::string(static_cast<std::size_t>(needed), 'x'));
    EXPECT_EQ(kaltoScaleInfo(scale, text.data(), needed), needed);
    EXPECT_EQ(text.back(), '\0');
    // The closing zero is counted in the size but is no part of the JSON text.
    text.pop_back();
    return nlohmann::json::parse(text);
}

// Mixes settings from the file (decimal, message2, ice) with settings from the options (recomdays,
// retries, interval) and expects both in one answer.
TEST(HandleInfo, NamesTheTargetAndTheSettingsInEffectButNeverTheLoginCode) {
    SimScale sim;
    // Has to match the code in the settings file, or the open would fail with KALTO_ERR_LOGIN.
    sim.scale.loginCode = 4321;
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
    // Searches the whole text and not one key, so the code would be found under whatever name it
    // appeared.
    EXPECT_EQ(info.dump().find("4321"), std::string::npos) << info.dump();
    EXPECT_EQ(sim.Received().size(), 0u) << "the info asks nothing of the scale";
    // Only size 0 makes a null buffer a question for the size; any other size with it is an error.
    EXPECT_EQ(kaltoScaleInfo(h, nullptr, 10), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleInfo(nullptr, nullptr, 0), KALTO_ERR_BAD_ARGUMENT);
    kaltoScaleClose(h);
}

#if !defined(_WIN32)  // a pseudo-terminal stands for the line
// The target asks for 9600 while the scale talks at 38400. The login finds the real speed, which
// baud reports, and target keeps the text the caller gave.
TEST(HandleInfo, ASerialLoginTellsTheSpeedTheScaleAnsweredAt) {
    SerialSimScale scale(38400);
    KaltoScale* h = nullptr;
    const std::string target = "serial:" + scale.Port() + ":9600";
    ASSERT_EQ(kaltoScaleOpen(target.c_str(), "interval=500", &h), KALTO_OK) << LastMessage(nullptr);  // room for the due acknowledgement
    const nlohmann::json info = InfoOf(h);
    EXPECT_EQ(info["baud"], 38400);
    EXPECT_EQ(info["target"], target);
    kaltoScaleClose(h);
}
#endif

// Works without a handle, so failures leave their message under the null handle, as a failed open
// does.
TEST(HandleInfo, OptionsGiveTheirSettingsWithoutAScale) {
    const SettingsFile file("[Decimal]\nPosition=0\n[Language]\nCode=Sri Lanka\n");
    const std::string options = "settings=" + file.Path() + ";codepage=latin1";
    const int32_t needed = kaltoOptionsInfo(options.c_str(), nullptr, 0);
    // Has to end the test on an error: a negative code cast to size_t below would ask for an
    // enormous string.
    ASSERT_GT(needed, 1) << LastMessage(nullptr);
    std::string text(static_cast<std::size_t>(needed), '\0');
    ASSERT_EQ(kaltoOptionsInfo(options.c_str(), text.data(), needed), needed);
    text.pop_back();
    const nlohmann::json info = nlohmann::json::parse(text);
    EXPECT_EQ(info["decimal"], 0);
    // The file says "Sri Lanka"; the language is given in capitals.
    EXPECT_EQ(info["language"], "SRI LANKA");
    EXPECT_EQ(info["codepage"], "latin1");
    EXPECT_FALSE(info.contains("target"));
    EXPECT_EQ(nlohmann::json::parse(kaltodrv::Scale::optionsInfo(""))["decimal"], 2) << "the defaults";

    EXPECT_EQ(kaltoOptionsInfo("retries=99", nullptr, 0), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_NE(LastMessage(nullptr).find("retries"), std::string::npos) << LastMessage(nullptr);
    EXPECT_EQ(kaltoOptionsInfo("/nonexistent/kalto.ini", nullptr, 0), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoOptionsInfo("", nullptr, 5), KALTO_ERR_BAD_ARGUMENT);
}

// With check=0 only the login and the logout are sent, two frames where a default close makes it
// three.
TEST(HandleInfo, CloseWithoutTheCheckSendsTheLogoutAlone) {
    SimScale sim;
    KaltoScale* h = nullptr;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "check=0", &h), KALTO_OK) << LastMessage(nullptr);
    EXPECT_EQ(kaltoScaleClose(h), KALTO_OK);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].Argument(), 2) << "logout";
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "check=2", &h), KALTO_ERR_BAD_ARGUMENT);
}

using HandleWeightText = OpenScale;

// The text carries the decimals of the display, which the number alone loses: 1.5 shown with 3
// decimals is "1.500", and 12 with none is "12" without a point.
TEST_F(HandleWeightText, GivesTheDisplaysTextWithTheNumber) {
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
        // Old content shows whether the call writes the buffer, here and in the unstable case
        // below.
        char text[16] = "junk";
        ASSERT_EQ(kaltoScaleWeightEx(scale, &w, &stable, text, sizeof text), KALTO_OK) << LastMessage(scale);
        EXPECT_DOUBLE_EQ(w, c.weight);
        EXPECT_EQ(stable, 1);
        EXPECT_STREQ(text, c.text);
    }
    sim.scale.memory.weight.SetWeight(1.5, 3);
    // Room for two characters and the zero, so "1.500" is cut to "1." and the call still succeeds.
    char shortText[3] = "xx";
    double w = 0;
    ASSERT_EQ(kaltoScaleWeightEx(scale, &w, nullptr, shortText, sizeof shortText), KALTO_OK);
    EXPECT_STREQ(shortText, "1.") << "cut to the size with its zero";
    sim.scale.memory.weight.SetUnstable();
    // An unstable weight is no error: the call returns KALTO_OK, sets stable to 0 and empties the
    // text.
    char blank[16] = "junk";
    int32_t stable = 1;
    ASSERT_EQ(kaltoScaleWeightEx(scale, &w, &stable, blank, sizeof blank), KALTO_OK);
    EXPECT_EQ(stable, 0);
    EXPECT_STREQ(blank, "");
    // Null with size 0 means that no text is wanted; null with a size is refused, as the next line
    // checks.
    EXPECT_EQ(kaltoScaleWeightEx(scale, &w, nullptr, nullptr, 0), KALTO_OK);
    EXPECT_EQ(kaltoScaleWeightEx(scale, &w, nullptr, nullptr, 8), KALTO_ERR_BAD_ARGUMENT);
    // Runs at once, so the wrapper has already closed its own handle when the reading is checked;
    // the reading is returned by value and outlives it. The fixture's handle stays open beside it.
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
