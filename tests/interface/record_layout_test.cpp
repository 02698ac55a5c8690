// The host records as a host compiler lays them out from the header: the sizes and offsets that
// 32-bit hosts have always used, and the 64-bit layout (same order and packing, 8-byte pointers).
#include <gtest/gtest.h>

#include <cstddef>

#include "kaltodrv.h"

namespace kalto {
namespace {

// Compares the size and field offsets of the packed host records with fixed tables. Each table row
// holds the compiler's own figure beside one number for 4-byte pointers and one for 8-byte
// pointers, and this constant selects which of the two applies to the build. A changed field type,
// order or packing therefore shows up as a named row that no longer matches.
constexpr bool Wide = sizeof(void*) == 8;

struct Layout {
    const char* what;
    std::size_t actual;
    std::size_t narrow;  // 4-byte pointers (32-bit Windows)
    std::size_t wide;    // 8-byte pointers (64-bit Windows, Linux)
};

// EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names all the rows
// that moved.
void Check(std::initializer_list<Layout> table) {
    for (const Layout& l : table) EXPECT_EQ(l.actual, Wide ? l.wide : l.narrow) << l.what;
}

TEST(RecordLayout, SizesOfEveryRecord) {
    // Wide treats any size other than 8 as narrow, so an unexpected pointer size has to stop the
    // test here.
    ASSERT_TRUE(sizeof(void*) == 4 || sizeof(void*) == 8);
    // The two columns differ by 4 bytes for each pointer held. PluRecord has two, so 71 becomes
    // 79; a table entry has one, 5 against 9, and twelve entries make 60 against 108.
    Check({{"PluRecord", sizeof(PluRecord), 71, 79},
           {"SaleRecord", sizeof(SaleRecord), 101, 101},
           {"NutritionTableEntry", sizeof(NutritionTableEntry), 5, 9},
           {"NutritionTableCluster", sizeof(NutritionTableCluster), 60, 108},
           {"PluNutritionRecord", sizeof(PluNutritionRecord), 212, 216},
           {"PluNutritionCluster", sizeof(PluNutritionCluster), 848, 864}});
}

// The columns part by 4 after Name and by 8 after BarCode, the two pointer fields, and the gap
// stays 8 to the end.
TEST(RecordLayout, PluRecordFieldOffsets) {
    Check({{"Name", offsetof(PluRecord, Name), 0, 0},
           {"LFCode", offsetof(PluRecord, LFCode), 4, 8},
           {"Code", offsetof(PluRecord, Code), 8, 12},
           {"BarCode", offsetof(PluRecord, BarCode), 12, 20},
           {"UnitPrice", offsetof(PluRecord, UnitPrice), 16, 24},
           {"WeightUnit", offsetof(PluRecord, WeightUnit), 20, 28},
           {"Deptment", offsetof(PluRecord, Deptment), 24, 32},
           {"Tare", offsetof(PluRecord, Tare), 28, 36},
           {"ShlefTime", offsetof(PluRecord, ShlefTime), 36, 44},
           {"PackageType", offsetof(PluRecord, PackageType), 40, 48},
           {"PackageWeight", offsetof(PluRecord, PackageWeight), 44, 52},
           {"Tolerance", offsetof(PluRecord, Tolerance), 52, 60},
           {"Message1", offsetof(PluRecord, Message1), 56, 64},
           {"Reserved", offsetof(PluRecord, Reserved), 60, 68},
           {"Unused", offsetof(PluRecord, Unused), 61, 69},
           {"Message2", offsetof(PluRecord, Message2), 63, 71},
           {"Reserved2", offsetof(PluRecord, Reserved2), 64, 72},
           {"MultiLabel", offsetof(PluRecord, MultiLabel), 65, 73},
           {"Rebate", offsetof(PluRecord, Rebate), 66, 74},
           {"Account", offsetof(PluRecord, Account), 67, 75}});
}

// No pointer is stored here: the name lies inline in the 37 bytes from 4 to 41, so both columns
// agree. UnitPrice at 45 shows that nothing is padded to an aligned address.
TEST(RecordLayout, SaleRecordIsTheSameEverywhere) {
    Check({{"UserID", offsetof(SaleRecord, UserID), 0, 0},
           {"Name", offsetof(SaleRecord, Name), 4, 4},
           {"LFCode", offsetof(SaleRecord, LFCode), 41, 41},
           {"UnitPrice", offsetof(SaleRecord, UnitPrice), 45, 45},
           {"WeightUnit", offsetof(SaleRecord, WeightUnit), 53, 53},
           {"TotalPrice", offsetof(SaleRecord, TotalPrice), 57, 57},
           {"Weight", offsetof(SaleRecord, Weight), 65, 65},
           {"SaleTime", offsetof(SaleRecord, SaleTime), 73, 73},
           {"Rebate", offsetof(SaleRecord, Rebate), 81, 81},
           {"OnlineTime", offsetof(SaleRecord, OnlineTime), 85, 85},
           {"Quantity", offsetof(SaleRecord, Quantity), 93, 93},
           {"Clerk", offsetof(SaleRecord, Clerk), 97, 97}});
}

// GroupTitle is the record's one pointer, so the later offsets differ by 4. An element's offset
// equals the size of the one before it, which proves arrays have no gaps.
TEST(RecordLayout, NutritionFieldOffsets) {
    Check({{"entry iUnit", offsetof(NutritionTableEntry, iUnit), 4, 8},
           {"second entry", offsetof(NutritionTableCluster, Entries[1]), 5, 9},
           {"GroupTitle", offsetof(PluNutritionRecord, GroupTitle), 4, 4},
           {"isPrint", offsetof(PluNutritionRecord, isPrint), 8, 12},
           {"percent", offsetof(PluNutritionRecord, percent), 20, 24},
           {"value", offsetof(PluNutritionRecord, value), 116, 120},
           {"second record", offsetof(PluNutritionCluster, Records[1]), 212, 216}});
}

}  // namespace
}  // namespace kalto
