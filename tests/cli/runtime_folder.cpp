// The locks kalto takes per scale live in the user's runtime folder. This test program (and the
// kalto programs it starts) gets a folder of its own, so that runs of other test programs on the
// same loopback addresses never find a scale of theirs taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <unistd.h>

namespace {

const bool runtimeFolderSet = [] {
    const std::string folder = testing::TempDir() + "kalto-run-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return true;
}();

}  // namespace
#endif
