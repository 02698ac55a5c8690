// The settings file reader of POSIX builds (Windows reads with its own profile reader): a line
// longer than any value is read no further than a value can reach, and costs no memory of its
// length. The heap is counted by the replaced operator new of the benchmarks' support.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/system.hpp"
#include "support/heap_counter.hpp"

namespace kalto {
namespace {

constexpr std::size_t MaxValueChars = 2047;
constexpr std::size_t LongLine = 20 * 1024 * 1024;

// A settings file written piece by piece, so that the test itself never holds the long line.
struct LargeFile {
    std::string path = testing::TempDir() + "kalto_overlong.ini";
    explicit LargeFile(const std::string& key) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("[Junk]\r\nFiller=", f);
        const std::string piece(64 * 1024, 'j');
        for (std::size_t n = 0; n < LongLine; n += piece.size()) std::fwrite(piece.data(), 1, piece.size(), f);
        std::fputs("\r\n[Decimal]\r\n", f);
        std::fputs(key.c_str(), f);
        std::fputs("\r\nPosition=3\r\n", f);
        std::fclose(f);
    }
    ~LargeFile() { std::remove(path.c_str()); }
};

TEST(OverlongSettingsLine, IsSkippedWithoutBeingHeld) {
    // An overlong value of the key asked for too: it is cut at the documented length.
    LargeFile file("Long=" + std::string(3 * MaxValueChars, '7'));
    const int64_t before = bench::LiveHeapBytes();
    bench::ResetPeak();
    EXPECT_EQ(ReadIniString(file.path, "Decimal", "Position", "2", MaxValueChars), "3");
    EXPECT_EQ(ReadIniString(file.path, "Decimal", "Long", "", MaxValueChars), std::string(MaxValueChars, '7'));
    EXPECT_EQ(ReadIniString(file.path, "Junk", "Filler", "", MaxValueChars), std::string(MaxValueChars, 'j'));
    EXPECT_LT(bench::PeakHeapBytes() - before, 256 * 1024) << "a line of 20 MB never stands in memory";
}

}  // namespace
}  // namespace kalto
