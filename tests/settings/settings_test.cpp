// The settings file read at every connect: value rules and defaults.
#include <gtest/gtest.h>

#include "interface/process_state.hpp"
#include "support/settings_file.hpp"

namespace kalto {
namespace {

TEST(SettingInteger, DecimalHexAndFallbacks) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"3", 3},        {"0x3", 3},       {"0X1f", 31},         {"-7", -7},   {"+4", 4},
        {"abc", 2},      {"", 2},          {"3.5", 2},           {"0x", 2},    {"0xG1", 2},
        {"0xFFFFFFFF", -1}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", 2}, {"0x100000000", 2}, {"12abc", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSettingInteger(c.text, 2), c.expected) << c.text;
}

TEST(SettingsFile, ValuesAndTheirRules) {
    test::SettingsFile file(
        "[language]\r\ncode = sri lanka\r\n"
        "[Default]\r\nUse Message2=1\r\nLoginCode=4321\r\n"
        "[Decimal]\r\nPosition=0x3\r\nPosition=5\r\n"
        "[Function]\r\nisShowRecomdays=abc\r\nISSHOWICE=2\r\n"
        "[Debug]\r\nTrace=1\r\n");
    LibraryState state;
    ReadSettingsFile(file.Path(), state);
    EXPECT_EQ(state.settings.languageCode, "SRI LANKA");
    EXPECT_TRUE(state.settings.IsSriLanka());
    EXPECT_TRUE(state.settings.useMessage2);
    EXPECT_EQ(state.settings.position, 3) << "first occurrence wins";
    EXPECT_FALSE(state.settings.isShowRecomdays) << "not an integer: the default";
    EXPECT_TRUE(state.settings.isShowIce);
    EXPECT_EQ(state.loginCode, 4321u);
    EXPECT_TRUE(state.traceOn);
}

TEST(SettingsFile, MissingFileGivesAllDefaults) {
    LibraryState state;
    state.settings.position = 9;
    state.traceOn = true;
    ReadSettingsFile("/nonexistent/kalto/settings.ini", state);
    EXPECT_EQ(state.settings.languageCode, "CHINESE");
    EXPECT_FALSE(state.settings.useMessage2);
    EXPECT_EQ(state.settings.position, 2);
    EXPECT_FALSE(state.settings.isShowRecomdays);
    EXPECT_FALSE(state.settings.isShowIce);
    EXPECT_EQ(state.loginCode, DefaultLoginCode);
    EXPECT_FALSE(state.traceOn);
}

TEST(SettingsFile, LanguageUpperCasesOnlyLettersAToZAndLoginCodeNeedsFourDigits) {
    test::SettingsFile file("[Language]\nCode=\xe4x-1y\n[Default]\nLoginCode=12345\n");
    LibraryState state;
    ReadSettingsFile(file.Path(), state);
    EXPECT_EQ(state.settings.languageCode, "\xe4X-1Y");
    EXPECT_EQ(state.loginCode, DefaultLoginCode);
}

}  // namespace
}  // namespace kalto
