// Progress on Windows is drawn in place only on a console that takes the erase-to-end-of-line
// sequence; standard error as a file, a pipe or NUL (a character device, which _isatty calls a
// terminal) gets plain lines with no carriage return and no escape sequence.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"

namespace kalto::test {
namespace {

// Standard error of the process on another handle while a test runs.
class StandardErrorOn {
public:
    explicit StandardErrorOn(HANDLE h) : saved(GetStdHandle(STD_ERROR_HANDLE)), handle(h) {
        SetStdHandle(STD_ERROR_HANDLE, h);
    }
    ~StandardErrorOn() {
        SetStdHandle(STD_ERROR_HANDLE, saved);
        CloseHandle(handle);
    }
    StandardErrorOn(const StandardErrorOn&) = delete;
    StandardErrorOn& operator=(const StandardErrorOn&) = delete;

private:
    HANDLE saved;
    HANDLE handle;
};

HANDLE OpenForWriting(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       name == "NUL" ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE PipeWriteEnd() {
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) return INVALID_HANDLE_VALUE;
    CloseHandle(read);  // nothing is written to the handle itself: the tool writes to its stream
    return write;
}

TEST(WindowsProgress, AFileAPipeAndNulGetPlainLines) {
    const std::string items = WriteTemp("win_progress_items.json",
                                        R"([{"LFCode": 1, "Name": "Apples", "UnitPrice": 2.5, "WeightUnit": 4},)"
                                        R"( {"LFCode": 2, "Name": "Pears", "UnitPrice": 3.1, "WeightUnit": 4}])");
    const struct Case {
        const char* what;
        std::function<HANDLE()> open;
    } cases[] = {
        {"NUL", [] { return OpenForWriting("NUL"); }},
        {"a file", [] { return OpenForWriting(testing::TempDir() + "win_progress_err.txt"); }},
        {"a pipe", [] { return PipeWriteEnd(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HANDLE h = c.open();
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        StandardErrorOn redirected(h);
        const CliRun r = RunCli({"--sim", "plu", "push", items});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\r'), 0) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        const auto lines = Lines(r.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().rfind("push items: 2/2 items (100%) in ", 0), 0u) << r.err;  // then the time taken
        EXPECT_EQ(lines.front().substr(lines.front().size() - 6), ", done") << r.err;
    }
}

}  // namespace
}  // namespace kalto::test
