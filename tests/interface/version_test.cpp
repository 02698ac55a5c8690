// The version export: the project's version number, the same text on every call.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kalto_version.h"
#include "kaltodrv.h"

namespace kalto {
namespace {

TEST(VersionExport, AnswersTheBuildsVersionNumber) {
    const char* text = kaltoVersion();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, KALTO_VERSION_TEXT);
    EXPECT_TRUE(std::regex_match(std::string(text), std::regex(R"(\d+\.\d+\.\d+)"))) << text;
    EXPECT_EQ(kaltoVersion(), text) << "static storage: the same text every time";
}

}  // namespace
}  // namespace kalto
