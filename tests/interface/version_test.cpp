// The version export: the project's version number, the same text on every call.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kalto_version.h"
#include "kaltodrv.h"

namespace kalto {
namespace {

// Compares the library's version text with the build's own text and with the numbers in the public
// header, partly at run time and partly while compiling. A mismatch between header and library
// therefore fails here.
TEST(VersionExport, AnswersTheBuildsVersionNumber) {
    const char* text = kaltoVersion();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, KALTO_VERSION_TEXT);
    EXPECT_TRUE(std::regex_match(std::string(text), std::regex(R"(\d+\.\d+\.\d+)"))) << text;
    // Compares the addresses, not the characters, so a fresh copy on each call would fail.
    EXPECT_EQ(kaltoVersion(), text) << "static storage: the same text every time";
}

TEST(VersionExport, TheHeadersMacrosAreTheLibrarysVersion) {
    const std::string header = std::to_string(KALTODRV_VERSION_MAJOR) + "." + std::to_string(KALTODRV_VERSION_MINOR) + "." +
                               std::to_string(KALTODRV_VERSION_PATCH);
    EXPECT_EQ(header, kaltoVersion());
    // Two decimal digits each for minor and patch: 1.2.3 would give 10203.
    EXPECT_EQ(KALTODRV_VERSION_NUMBER, KALTODRV_VERSION_MAJOR * 10000 + KALTODRV_VERSION_MINOR * 100 + KALTODRV_VERSION_PATCH);
    static_assert(KALTODRV_VERSION_AT_LEAST(1, 0, 0));
    static_assert(KALTODRV_VERSION_AT_LEAST(KALTODRV_VERSION_MAJOR, KALTODRV_VERSION_MINOR, KALTODRV_VERSION_PATCH));
    // One patch or one major version higher must be refused, or the macro would accept everything.
    static_assert(!KALTODRV_VERSION_AT_LEAST(KALTODRV_VERSION_MAJOR, KALTODRV_VERSION_MINOR, KALTODRV_VERSION_PATCH + 1));
    static_assert(!KALTODRV_VERSION_AT_LEAST(KALTODRV_VERSION_MAJOR + 1, 0, 0));
}

}  // namespace
}  // namespace kalto
