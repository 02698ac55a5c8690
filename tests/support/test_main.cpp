// The main of every test program. CTest runs each case as a process of its own (one entry per
// case, possibly many at once), so each process finds its case's slot in the program's list and
// takes loopback addresses and temporary files no other case of the program uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kalto::test {
// TestNetIndex, each program's own so that suites never share a simulator address, comes from a
// source CMake writes for the program (tests/CMakeLists.txt, kalto_test_program).
// 1 + the index of the one case this process runs, 0 when it runs more than one.
extern int TestCaseSlot;
int TestCaseSlot = 0;
}  // namespace kalto::test

namespace {

// The case a filter of exactly one full name selects (as CTest runs each case).
int SlotOfFilter(const std::string& filter) {
    const testing::UnitTest& all = *testing::UnitTest::GetInstance();
    int index = 0;
    for (int s = 0; s < all.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *all.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t, ++index) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            if (filter == std::string(info.test_suite_name()) + "." + info.name()) return index + 1;
        }
    }
    return 0;
}

// A folder of this process's own for testing::TempDir(), removed at the end.
class OwnTempDir {
public:
    OwnTempDir() {
        std::random_device seed;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            const auto candidate = base / ("kalto-test-" + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate)) path = candidate;
        }
        if (path.empty()) return;
        const std::string value = path.string();
#ifdef _WIN32
        _putenv_s("TEST_TMPDIR", value.c_str());
#else
        setenv("TEST_TMPDIR", value.c_str(), 1);
#endif
    }
    ~OwnTempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }

private:
    std::filesystem::path path;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Plain line ends, so the list of cases reads the same under wine as natively.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    testing::InitGoogleTest(&argc, argv);
    kalto::test::TestCaseSlot = SlotOfFilter(GTEST_FLAG_GET(filter));
    OwnTempDir temp;
    return RUN_ALL_TESTS();
}
