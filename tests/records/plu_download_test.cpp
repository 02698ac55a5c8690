// PLU clusters, host-packed wire records and the PLU clear, as the simulated scale receives them.
#include <cstring>
#include <functional>

#include "kaltodrv.h"
#include "plu_sim_link.hpp"
#include "records/plu_download.hpp"
#include "records/plu_record.hpp"

namespace kalto {
namespace {

using test::Bytes;
using test::NameBuffer;
using test::Slice;

// Sends PLU data to a simulated scale and checks the 256-byte payload it receives: four 64-byte
// records, each a 36-byte name followed by 28 bytes of packed fields. Tests of single fields go
// through SendOne, which places one record in an otherwise zero cluster and returns the payload;
// the others call the cluster, wire-record and clear transfers directly. The link, the settings
// and the scale's memory live in the fixture, so what one call leaves there is seen by the next
// call in the same test.
struct PluDownload : test::PluSimLink {
    // Sends one cluster whose record 0 is `record` and answers the 256 bytes the scale got.
    std::vector<uint8_t> SendOne(const PluRecord& record) {
        PluRecord cluster[4]{};
        cluster[0] = record;
        // Callers run this in a loop, and the check for exactly one frame holds only if earlier
        // frames are dropped first.
        sim.scale.ClearReceived();
        EXPECT_EQ(TransferPluCluster(link, settings, cluster), 0);
        const auto frames = sim.Received();
        EXPECT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames.back().Command(), 11);
        EXPECT_EQ(frames.back().Argument(), 0);
        return PayloadOf();
    }
};

std::vector<uint8_t> Spaces(std::size_t n) { return std::vector<uint8_t>(n, 0x20); }

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(PluDownload, NameFieldRule) {
    // A name ends at its first zero and the rest becomes spaces, but 0xFF at index 34 makes bytes
    // 34 and 35 travel as they are. APPLE with the mark is thus 5 letters, 29 spaces, 0xFF and
    // 0x2C. An empty name ignores the mark and is all spaces.
    std::array<char, 36> marked = NameBuffer("APPLE");
    marked[34] = static_cast<char>(0xFF);
    marked[35] = 0x2C;
    std::array<char, 36> emptyMarked = NameBuffer("");
    emptyMarked[34] = static_cast<char>(0xFF);
    std::array<char, 36> full{};
    // Fills all 36 bytes and leaves no terminator, so the packer has to stop at the field size by
    // itself.
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>('A' + i % 26);
    std::array<char, 36> fullMarked = full;
    fullMarked[34] = static_cast<char>(0xFF);
    // The 0xFF falls on index 34 and so acts as the mark. Byte 35 is then sent as the zero it
    // holds, not as a space.
    std::array<char, 36> stopsAt35 = NameBuffer(std::string(34, 'N') + "\xFF");
    // The hex escape ends at 'p', which is not a hex digit, so this is the byte 0xC4 followed by
    // "pfel".
    std::array<char, 36> highBytes = NameBuffer("\xC4pfel \xE9");
    std::array<char, 36> innerGarbage = NameBuffer("KIWI");
    innerGarbage[10] = 'X';  // after the terminator: blanked like the rest

    struct Case {
        const char* what;
        bool isNull;
        std::array<char, 36> name;
        std::vector<uint8_t> field;
    };
    const Case cases[] = {
        {"null", true, {}, Spaces(36)},
        {"null with 0xFF at 34", true, emptyMarked, Spaces(36)},
        {"empty", false, NameBuffer(""), Spaces(36)},
        {"empty with 0xFF at 34", false, emptyMarked, Spaces(36)},
        {"APPLE", false, NameBuffer("APPLE"), Concat(Bytes({'A', 'P', 'P', 'L', 'E'}), Spaces(31))},
        {"APPLE with 0xFF at 34", false, marked,
         Concat(Concat(Bytes({'A', 'P', 'P', 'L', 'E'}), Spaces(29)), Bytes({0xFF, 0x2C}))},
        {"36 bytes", false, full, std::vector<uint8_t>(full.begin(), full.end())},
        {"36 bytes with 0xFF at 34", false, fullMarked, std::vector<uint8_t>(fullMarked.begin(), fullMarked.end())},
        {"35 bytes ending in 0xFF", false, stopsAt35, Concat(std::vector<uint8_t>(34, 'N'), Bytes({0xFF, 0x00}))},
        {"bytes above 0x7F", false, highBytes, Concat(Bytes({0xC4, 'p', 'f', 'e', 'l', ' ', 0xE9}), Spaces(29))},
        {"bytes after the terminator", false, innerGarbage, Concat(Bytes({'K', 'I', 'W', 'I'}), Spaces(32))},
    };
    for (const Case& c : cases) {
        PluRecord r{};
        // For the null rows the name buffer never reaches the packer, so a mark stored in it
        // cannot matter.
        r.Name = c.isNull ? nullptr : c.name.data();
        EXPECT_EQ(Slice(SendOne(r), 0, 36), c.field) << c.what;
    }
}

TEST_F(PluDownload, FieldEncodings) {
    struct Case {
        const char* what;
        // The setter also gets the settings because the bytes of the message field depend on
        // useMessage2.
        std::function<void(PluRecord&, Settings&)> set;
        std::size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Each row sets only the fields it needs and compares only the bytes from its offset. Codes
    // and prices are sent as decimal digits, two per byte, highest first, and negative ones become
    // zero. ShlefTime is a 15-bit size with a sign bit, low byte first: -5 is 0x8005, sent as 05
    // 80. Beyond 32767 the size is clamped, so -40000 becomes FF FF.
    const Case cases[] = {
        {"LFCode 123456", [](PluRecord& r, Settings&) { r.LFCode = 123456; }, 36, Bytes({0x12, 0x34, 0x56})},
        {"LFCode 1234567 drops its top digit", [](PluRecord& r, Settings&) { r.LFCode = 1234567; }, 36,
         Bytes({0x23, 0x45, 0x67})},
        {"negative LFCode", [](PluRecord& r, Settings&) { r.LFCode = -5; }, 36, Bytes({0, 0, 0})},
        {"MultiLabel and Rebate",
         [](PluRecord& r, Settings&) {
             // Both fields keep only their low byte, so 0xFE and -2 give the same result.
             r.MultiLabel = 0xFE;
             r.Rebate = -2;
         },
         39, Bytes({0xFE, 0xFE})},
        {"Deptment 7", [](PluRecord& r, Settings&) { r.Deptment = 7; }, 41, Bytes({0x07})},
        {"Deptment 123", [](PluRecord& r, Settings&) { r.Deptment = 123; }, 41, Bytes({0x23})},
        {"BarCode low byte", [](PluRecord& r, Settings&) { r.BarCode = 0x185; }, 42, Bytes({0x85})},
        {"UnitPrice 12345678", [](PluRecord& r, Settings&) { r.UnitPrice = 12345678; }, 43, Bytes({0x12, 0x34, 0x56, 0x78})},
        {"UnitPrice 1250", [](PluRecord& r, Settings&) { r.UnitPrice = 1250; }, 43, Bytes({0, 0, 0x12, 0x50})},
        {"negative UnitPrice", [](PluRecord& r, Settings&) { r.UnitPrice = -1250; }, 43, Bytes({0, 0, 0, 0})},
        {"WeightUnit low byte", [](PluRecord& r, Settings&) { r.WeightUnit = 0x124; }, 47, Bytes({0x24})},
        {"ShlefTime -5", [](PluRecord& r, Settings&) { r.ShlefTime = -5; }, 48, Bytes({0x05, 0x80})},
        {"ShlefTime 300", [](PluRecord& r, Settings&) { r.ShlefTime = 300; }, 48, Bytes({0x2C, 0x01})},
        {"ShlefTime 40000 clamps", [](PluRecord& r, Settings&) { r.ShlefTime = 40000; }, 48, Bytes({0xFF, 0x7F})},
        {"ShlefTime -40000 clamps", [](PluRecord& r, Settings&) { r.ShlefTime = -40000; }, 48, Bytes({0xFF, 0xFF})},
        {"Message1 300",
         [](PluRecord& r, Settings&) {
             // 300 is 0x012C and fills both bytes, low byte first; Message2 is ignored while the
             // setting is off.
             r.Message1 = 300;
             r.Message2 = 7;
         },
         50, Bytes({0x2C, 0x01})},
        {"Message1 300 with Use Message2",
         [](PluRecord& r, Settings& s) {
             // With the setting on, each message gets one byte, so 300 loses its high byte and is
             // sent as 2C, followed by 07 for Message2.
             r.Message1 = 300;
             r.Message2 = 7;
             s.useMessage2 = true;
         },
         50, Bytes({0x2C, 0x07})},
        {"package weight 1.0005 in unit 4 rounds up",
         [](PluRecord& r, Settings&) {
             // Unit 4 counts in thousandths: 1.0005 is 1000.5 steps, rounded to 1001 and sent as
             // the digits 00 10 01.
             r.WeightUnit = 4;
             r.PackageWeight = 1.0005;
         },
         52, Bytes({0x00, 0x10, 0x01})},
        {"package weight 0.0025 in unit 4",
         [](PluRecord& r, Settings&) {
             // This is 2.5 steps. The expected 3 shows that a half goes up, where rounding to the
             // nearest even number would give 2.
             r.WeightUnit = 4;
             r.PackageWeight = 0.0025;
         },
         52, Bytes({0x00, 0x00, 0x03})},
        {"package type 2, tolerance 3",
         [](PluRecord& r, Settings&) {
             // The tolerance is the low four bits, and the package type selects the high four. The
             // type is not sent as its own number: 2 gives 8, 4 gives 2 and 3 gives C.
             r.PackageType = 2;
             r.Tolerance = 3;
         },
         55, Bytes({0x83})},
        {"package type 4, tolerance 3",
         [](PluRecord& r, Settings&) {
             r.PackageType = 4;
             r.Tolerance = 3;
         },
         55, Bytes({0x23})},
        {"package type 3, tolerance 15",
         [](PluRecord& r, Settings&) {
             // 15 is the largest tolerance that fits in four bits, and it must not spill into the
             // type bits.
             r.PackageType = 3;
             r.Tolerance = 15;
         },
         55, Bytes({0xCF})},
        {"tare 0.5 in unit 4",
         [](PluRecord& r, Settings&) {
             r.WeightUnit = 4;
             r.Tare = 0.5;
         },
         56, Bytes({0x00, 0x05, 0x00})},
        {"tare 1.25 in unit 5 goes away from zero",
         [](PluRecord& r, Settings&) {
             // Unit 5 counts in tenths, so 1.25 is 12.5 steps and becomes 13.
             r.WeightUnit = 5;
             r.Tare = 1.25;
         },
         56, Bytes({0x00, 0x00, 0x13})},
        {"tare 2 in unit 0", [](PluRecord& r, Settings&) { r.Tare = 2; }, 56, Bytes({0x00, 0x00, 0x02})},
        {"negative tare",
         [](PluRecord& r, Settings&) {
             r.WeightUnit = 4;
             r.Tare = -0.5;
         },
         56, Bytes({0, 0, 0})},
        {"unit 13 sends the rounded value as steps",
         [](PluRecord& r, Settings&) {
             // A unit outside the known range is not an error: the factor is 1 and 7.5 is sent as
             // 8.
             r.WeightUnit = 13;
             r.Tare = 7.5;
         },
         56, Bytes({0x00, 0x00, 0x08})},
        {"negative unit sends the rounded value as steps",
         [](PluRecord& r, Settings&) {
             r.WeightUnit = -1;
             r.Tare = 1234.4;
         },
         56, Bytes({0x00, 0x12, 0x34})},
        {"13-digit code keeps its first ten", [](PluRecord& r, Settings&) { r.Code = "6901234567892"; }, 59,
         Bytes({0x69, 0x01, 0x23, 0x45, 0x67})},
        {"code 42", [](PluRecord& r, Settings&) { r.Code = "42"; }, 59, Bytes({0, 0, 0, 0, 0x42})},
        {"code 12345", [](PluRecord& r, Settings&) { r.Code = "12345"; }, 59, Bytes({0, 0, 0x01, 0x23, 0x45})},
        {"null code", [](PluRecord& r, Settings&) { r.Code = nullptr; }, 59, Bytes({0, 0, 0, 0, 0})},
    };
    // The last rows cover Code, a digit string packed into five bytes. Short codes are aligned
    // right behind zeros, so "42" ends in 0x42, while a longer one keeps its first ten digits and
    // loses the rest.
    for (const Case& c : cases) {
        PluRecord r{};
        // The settings outlive each pass, so without this reset the useMessage2 of one row would
        // carry over into the rows after it.
        settings = Settings{};
        c.set(r, settings);
        EXPECT_EQ(Slice(SendOne(r), c.offset, c.bytes.size()), c.bytes) << c.what;
    }
}

TEST_F(PluDownload, ClusterSendsAllFourRecordsAndLeftZeroOnesGoBlank) {
    auto apple = NameBuffer("APPLE");
    PluRecord cluster[4]{};
    // Filling only the third record shows that blank records ahead of it are still sent and that
    // it keeps its own place, at 2 * 64 = 128.
    cluster[2].Name = apple.data();
    cluster[2].LFCode = 42;
    ASSERT_EQ(TransferPluCluster(link, settings, cluster), 0);
    const auto payload = PayloadOf();
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(Slice(payload, 64 * i, 36), Spaces(36)) << i;
        // A record left at zero still has a name of 36 spaces; its other 28 bytes are zero.
        EXPECT_EQ(Slice(payload, 64 * i + 36, 28), std::vector<uint8_t>(28, 0)) << i;
    }
    EXPECT_EQ(Slice(payload, 128, 5), Bytes({'A', 'P', 'P', 'L', 'E'}));
    EXPECT_EQ(Slice(payload, 128 + 36, 3), Bytes({0x00, 0x00, 0x42}));
}

TEST_F(PluDownload, UnacknowledgedClusterAndNullClusterFail) {
    PluRecord cluster[4]{};
    EXPECT_EQ(TransferPluCluster(link, settings, nullptr), -1);
    // The null cluster is turned down before anything is sent.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
    // From here the scale refuses every request, so both the cluster and the clear have to report
    // failure.
    sim.scale.faults.refuseAll = true;
    EXPECT_EQ(TransferPluCluster(link, settings, cluster), -1);
    EXPECT_EQ(ClearPluData(link), -1);
}

TEST_F(PluDownload, HostPackedRecordsCopyWholeRecordsUpToFour) {
    std::vector<uint8_t> data(400);
    // The values run from 1 to 251 and are never zero, so a copied byte cannot be mistaken for the
    // zero fill. The pattern does not repeat at multiples of 64, so a record copied from the wrong
    // place would show.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251 + 1);
    struct Case {
        int32_t length;
        std::size_t copied;
    };
    // Only whole 64-byte records are copied, at most four: 200 bytes give 3 * 64 = 192, 63 give
    // none and 300 stop at 256. A zero or negative length copies nothing, yet the call succeeds
    // and sends a payload of zeros.
    for (const Case c : {Case{200, 192}, Case{0, 0}, Case{63, 0}, Case{64, 64}, Case{-64, 0}, Case{256, 256}, Case{300, 256},
                         Case{400, 256}}) {
        link.Payload.fill(0xAA);  // what an earlier exchange left must not travel
        sim.scale.ClearReceived();
        ASSERT_EQ(TransferPluWireRecords(link, data.data(), c.length), 0) << c.length;
        const auto frames = sim.Received();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].Command(), 11);
        EXPECT_EQ(frames[0].Argument(), 0);
        const auto payload = PayloadOf();
        EXPECT_EQ(Slice(payload, 0, c.copied), Slice(data, 0, c.copied)) << c.length;
        EXPECT_EQ(Slice(payload, c.copied, 256 - c.copied), std::vector<uint8_t>(256 - c.copied, 0)) << c.length;
    }
    sim.scale.ClearReceived();
    // Null data fails even though the length is a valid one.
    EXPECT_EQ(TransferPluWireRecords(link, nullptr, 64), -1);
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST_F(PluDownload, ClearSendsFiveMarksAndEmptiesTheScalesMemory) {
    auto apple = NameBuffer("APPLE");
    PluRecord cluster[4]{};
    cluster[0].Name = apple.data();
    cluster[0].LFCode = 1;
    ASSERT_EQ(TransferPluCluster(link, settings, cluster), 0);
    // Four records were sent but the scale holds one, because the blank records of the cluster are
    // not stored.
    ASSERT_EQ(sim.scale.memory.plus.Records().size(), 1u);
    // The clear writes five bytes of its own, so this fill shows whether it also zeroes the other
    // 251.
    link.Payload.fill(0xAA);
    ASSERT_EQ(ClearPluData(link), 0);
    const auto frames = sim.Received();
    EXPECT_EQ(frames.back().Command(), 14);
    EXPECT_EQ(frames.back().Argument(), 4);
    const auto payload = PayloadOf();
    EXPECT_EQ(Slice(payload, 0, 5), Bytes({4, 4, 4, 4, 4}));
    EXPECT_EQ(Slice(payload, 5, 251), std::vector<uint8_t>(251, 0));
    EXPECT_TRUE(sim.scale.memory.plus.Records().empty());
}

}  // namespace
}  // namespace kalto
