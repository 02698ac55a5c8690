// What Windows adds to files: the system's words for an error (not a bare number), and the
// temporary file of a pull that a second Ctrl-C removes from the console's own thread while
// the pull still holds it open.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "platform/replacing_file.hpp"

namespace kalto::test {
namespace {

TEST(WindowsFiles, AFolderThatIsNotThereIsSaidInWords) {
    const CliRun r = RunCli({"-q", "--sim", "plu", "pull", "-o", "C:\\kalto-no-such-folder\\items.csv"});
    EXPECT_EQ(r.code, 8) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("items\\.csv: [A-Za-z][^()]+ \\(error 3\\)"))) << r.err;
}

TEST(WindowsFiles, TheTemporaryFileCanBeRemovedWhileItIsWritten) {
    const std::string target = testing::TempDir() + "win_pull.csv";
    DeleteFileA(target.c_str());
    std::string temporary;
    {
        ReplacingFile file(target);
        temporary = file.TemporaryPath();
        file.Write(std::string(400000, 'x'));
        // What the console's handler does on a second Ctrl-C, before the process ends.
        EXPECT_TRUE(DeleteFileA(temporary.c_str())) << GetLastError();
    }
    EXPECT_EQ(GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace kalto::test
