// The "Send exception" notice of a socket failure, and the settings switch that turns it off.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "kaltodrv.h"
#include "support/settings_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto {
namespace {

// What the library writes to the standard error stream during body (POSIX shows notices there).
template <class Body>
std::string StandardErrorOf(Body&& body) {
    const std::string path = testing::TempDir() + "kalto-notice-stderr.txt";
    std::fflush(stderr);
    const int saved = dup(fileno(stderr));
    std::FILE* capture = std::fopen(path.c_str(), "w");
    dup2(fileno(capture), fileno(stderr));
    body();
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    std::fclose(capture);
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    std::remove(path.c_str());
    return text.str();
}

TEST(Notices, OffInTheSettingsASocketFailureOnlyFailsTheConnect) {
    test::SettingsFile quiet("[Default]\nNotices=0\n");
    // No host name: the socket layer fails at once, with no name lookup.
    int32_t result = 0;
    const std::string shown = StandardErrorOf([&] { result = kaltoConnectEx(0, quiet.c_str(), ""); });
    EXPECT_EQ(result, -3);
    EXPECT_EQ(shown.find("Send exception"), std::string::npos) << shown;
}

TEST(Notices, OnByDefault) {
    // A message box would wait for someone to click it.
    if (!test::NoticesGoToStandardError()) GTEST_SKIP() << "this system shows the notice in a message box";
    int32_t result = 0;
    const std::string shown = StandardErrorOf([&] { result = kaltoConnectEx(0, "/nonexistent/kalto.ini", ""); });
    EXPECT_EQ(result, -3);
    EXPECT_NE(shown.find("Send exception"), std::string::npos) << shown;
}

}  // namespace
}  // namespace kalto
