// The settings file read at every connect: value rules and defaults.
#include <gtest/gtest.h>

#include "settings/settings_file.hpp"
#include "support/settings_file.hpp"

namespace kalto {
namespace {

// Every refused text gives 2, the fallback passed in, and no valid case equals 2, so a 2 can only
// come from the fallback. The whole text must be an integer: "12abc" and "3.5" are not cut to 12
// and 3. Hex covers all 32 bits and wraps, so 0xFFFFFFFF is -1, while decimal 2147483648, one
// above the largest int32_t, falls back.
TEST(SettingInteger, DecimalHexAndFallbacks) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"3", 3},
        {"0x3", 3},
        {"0X1f", 31},
        {"-7", -7},
        {"+4", 4},
        {"abc", 2},
        {"", 2},
        {"3.5", 2},
        {"0x", 2},
        {"0xG1", 2},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 2},
        {"0x100000000", 2},
        {"12abc", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSettingInteger(c.text, 2), c.expected) << c.text;
}

TEST(SettingsFile, ValuesAndTheirRules) {
    // Section and key names match in any case, and blanks around the equals sign are dropped.
    // ISSHOWICE=2 shows that a nonzero value other than 1 also switches a setting on.
    test::SettingsFile file(
        "[language]\r\ncode = sri lanka\r\n"
        "[Default]\r\nUse Message2=1\r\nLoginCode=4321\r\n"
        "[Decimal]\r\nPosition=0x3\r\nPosition=5\r\n"
        "[Function]\r\nisShowRecomdays=abc\r\nISSHOWICE=2\r\n"
        "[Debug]\r\nTrace=1\r\n");
    const SettingsFileValues state = ReadSettingsFile(file.Path());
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
    const SettingsFileValues state = ReadSettingsFile("/nonexistent/kalto/settings.ini");
    EXPECT_EQ(state.settings.languageCode, "CHINESE");
    EXPECT_FALSE(state.settings.useMessage2);
    EXPECT_EQ(state.settings.position, 2);
    EXPECT_FALSE(state.settings.isShowRecomdays);
    EXPECT_FALSE(state.settings.isShowIce);
    EXPECT_EQ(state.loginCode, DefaultLoginCode);
    EXPECT_FALSE(state.traceOn);
    EXPECT_TRUE(state.notices) << "hosts expect the notice unless told otherwise";
}

TEST(SettingsFile, NoticesSwitch) {
    const struct {
        const char* line;
        // The value goes by the integer rules: 0x0 is zero and switches notices off, while "off"
        // is no integer and leaves the default, on. The empty line stands for an absent key.
        bool notices;
    } cases[] = {{"Notices=0", false}, {"notices=1", true}, {"Notices=0x0", false}, {"Notices=off", true}, {"", true}};
    for (const auto& c : cases) {
        test::SettingsFile file(std::string("[Default]\n") + c.line + "\n");
        EXPECT_EQ(ReadSettingsFile(file.Path()).notices, c.notices) << c.line;
    }
}

TEST(SettingsFile, LanguageUpperCasesOnlyLettersAToZAndLoginCodeNeedsFourDigits) {
    // The byte 0xE4 lies outside A to Z and must pass through unchanged. Five digits in LoginCode
    // give the default, where 4321 was accepted above.
    test::SettingsFile file("[Language]\nCode=\xe4x-1y\n[Default]\nLoginCode=12345\n");
    const SettingsFileValues state = ReadSettingsFile(file.Path());
    EXPECT_EQ(state.settings.languageCode, "\xe4X-1Y");
    EXPECT_EQ(state.loginCode, DefaultLoginCode);
}

}  // namespace
}  // namespace kalto
