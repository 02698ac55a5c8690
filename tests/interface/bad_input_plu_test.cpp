// Bad input to the PLU exports, one table: weight units 13 to 255 (and beyond a byte), numbers
// with more digits than their fields, oversized names, codes, texts and arrays, null pointers
// and lengths out of range. Each row gives its defined result and sends the frames it may, and
// where a frame goes out its bytes are checked: a value beyond its field goes out as the value
// the field keeps (the same bytes as that value sent plainly). Host buffers are heap blocks of
// exactly the size the call may touch, so the sanitizer build catches any access past them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codec/plu_wire_layout.hpp"
#include "support/connected_sim.hpp"
#include "support/plu_samples.hpp"

namespace kalto {
namespace {

constexpr std::size_t WireRecordSize = pluwire::RecordSize;
constexpr std::size_t UnitByte = pluwire::UnitOffset;
constexpr std::size_t NumberField = pluwire::NumberOffset;
constexpr std::size_t PriceField = pluwire::PriceOffset;
constexpr std::size_t TareField = pluwire::TareOffset;
constexpr std::size_t CodeField = pluwire::CodeOffset;
constexpr std::size_t ShelfTimeField = pluwire::ShelfTimeOffset;
constexpr std::size_t DepartmentField = pluwire::DepartmentOffset;

using Payload = std::vector<uint8_t>;

struct BadPluInput : test::ConnectedSim {
    // The payload of the last frame the scale received.
    Payload LastPayload() {
        const auto frames = sim.Received();
        if (frames.empty() || frames.back().bytes.size() != FrameSize) return {};
        return Payload(frames.back().bytes.begin() + 3, frames.back().bytes.begin() + 3 + PayloadSize);
    }
    // The payload one cluster with record 0 as given (the other three zero) goes out as.
    Payload SentFor(const PluRecord& record) {
        PluRecord cluster[4]{};
        cluster[0] = record;
        sim.scale.ClearReceived();
        EXPECT_EQ(kaltoTransferPLUCluster(cluster), 0);
        return LastPayload();
    }
};

PluRecord Plain() { return test::PlainRecord(); }

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
    return out;
}

Payload Slice(const Payload& p, std::size_t offset, std::size_t n) {
    if (p.size() < offset + n) return {};
    return Payload(p.begin() + static_cast<std::ptrdiff_t>(offset), p.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

// A name filling its 36 bytes, with more behind them.
const char* const LongName36 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 and more past the field";

TEST_F(BadPluInput, WeightUnitsOutsideTheTableUseStepsAsTheyAre) {
    // Every unit from 13 to 255, and three beyond a byte: the unit byte carries the value's low
    // byte, the tare goes out as the rounded host value (7.4 gives 7 steps), and the text line
    // writes the unit in hex and the tare with no decimals.
    std::vector<int32_t> units;
    for (int32_t u = 13; u <= 255; ++u) units.push_back(u);
    for (const int32_t u : {256 + 13, -1, INT_MAX}) units.push_back(u);
    for (const int32_t u : units) {
        SCOPED_TRACE(u);
        PluRecord r = Plain();
        r.WeightUnit = u;
        r.Tare = 7.4;
        const Payload p = SentFor(r);
        ASSERT_EQ(p.size(), PayloadSize);
        EXPECT_EQ(p[UnitByte], static_cast<uint8_t>(u & 0xFF));
        EXPECT_EQ(Slice(p, TareField, 3), (Payload{0x00, 0x00, 0x07}));
        char line[512];
        ASSERT_EQ(kaltoPLUToStrEx(&r, line, sizeof line), 0);
        const auto fields = Fields(line);
        ASSERT_EQ(fields.size(), 21u);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(u));
        EXPECT_EQ(fields[6], hex);
        EXPECT_EQ(fields[8], "     7");
    }
}

TEST_F(BadPluInput, NumbersBeyondTheirDigitsGoOutAsTheFieldKeepsThem) {
    struct Row {
        const char* what;
        std::function<void(PluRecord&)> beyond;  // a value the field cannot hold
        std::function<void(PluRecord&)> kept;    // the value it keeps
        std::size_t offset;
        std::size_t size;
    };
    const Row rows[] = {
        {"price of 9 digits", [](PluRecord& r) { r.UnitPrice = 123456789; }, [](PluRecord& r) { r.UnitPrice = 23456789; },
         PriceField, 4},
        {"price INT_MAX", [](PluRecord& r) { r.UnitPrice = INT_MAX; }, [](PluRecord& r) { r.UnitPrice = 47483647; },
         PriceField, 4},
        {"negative price", [](PluRecord& r) { r.UnitPrice = -5; }, [](PluRecord& r) { r.UnitPrice = 0; }, PriceField, 4},
        {"price INT_MIN", [](PluRecord& r) { r.UnitPrice = INT_MIN; }, [](PluRecord& r) { r.UnitPrice = 0; }, PriceField, 4},
        {"PLU number of 7 digits", [](PluRecord& r) { r.LFCode = 1234567; }, [](PluRecord& r) { r.LFCode = 234567; },
         NumberField, 3},
        {"negative PLU number", [](PluRecord& r) { r.LFCode = -1; }, [](PluRecord& r) { r.LFCode = 0; }, NumberField, 3},
        {"department 100", [](PluRecord& r) { r.Deptment = 100; }, [](PluRecord& r) { r.Deptment = 0; }, DepartmentField, 1},
        {"code of 15 digits", [](PluRecord& r) { r.Code = "123456789012345"; }, [](PluRecord& r) { r.Code = "1234567890"; },
         CodeField, 5},
        {"code of 36 bytes and more", [](PluRecord& r) { r.Code = LongName36; }, [](PluRecord& r) { r.Code = "ABCDEFGHIJ"; },
         CodeField, 5},
        {"tare of 7 digits in steps",
         [](PluRecord& r) {
             r.WeightUnit = 0;
             r.Tare = 1234567;
         },
         [](PluRecord& r) {
             r.WeightUnit = 0;
             r.Tare = 234567;
         },
         TareField, 3},
        {"negative tare", [](PluRecord& r) { r.Tare = -2.5; }, [](PluRecord& r) { r.Tare = 0; }, TareField, 3},
        {"shelf time 40000", [](PluRecord& r) { r.ShlefTime = 40000; }, [](PluRecord& r) { r.ShlefTime = 32767; },
         ShelfTimeField, 2},
        {"shelf time INT_MIN", [](PluRecord& r) { r.ShlefTime = INT_MIN; }, [](PluRecord& r) { r.ShlefTime = -32767; },
         ShelfTimeField, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PluRecord beyond = Plain();
        row.beyond(beyond);
        PluRecord kept = Plain();
        row.kept(kept);
        const Payload sentBeyond = SentFor(beyond);
        const Payload sentKept = SentFor(kept);
        ASSERT_EQ(sentBeyond.size(), PayloadSize);
        EXPECT_EQ(sentBeyond, sentKept);
        // The value kept differs from the plain record's (the row shows something).
        EXPECT_NE(Slice(sentKept, row.offset, row.size), Slice(SentFor(Plain()), row.offset, row.size)) << "row shows nothing";
    }
}

TEST_F(BadPluInput, PointersLengthsAndOversizedInputGiveTheirResults) {
    struct Row {
        std::string what;
        std::function<int32_t()> call;
        int32_t result;
        std::size_t frames;
        std::function<void(const Payload&)> check;  // on the last frame's payload, when given
    };
    auto wire = std::make_shared<std::vector<uint8_t>>(PayloadSize, 0);
    for (std::size_t i = 0; i < wire->size(); ++i) (*wire)[i] = static_cast<uint8_t>(i);
    auto zeroPayload = [](const Payload& p) { EXPECT_EQ(p, Payload(PayloadSize, 0)); };

    // JSON arrays and texts beyond any sensible size.
    std::string many = "[";
    for (int i = 1; i <= 1001; ++i)
        many += (i > 1 ? "," : "") + std::string("{\"LFCode\":") + std::to_string(i) + ",\"Name\":\"P\"}";
    many += "]";
    const std::string hugeName = "[{\"LFCode\":9,\"Name\":\"" + std::string(100000, 'x') + "\",\"Code\":\"" +
                                 std::string(5000, '7') + "\"}]";
    const std::string hugeUnit = "[{\"LFCode\":9,\"Name\":\"U\",\"WeightUnit\":200,\"Tare\":7}]";

    const std::vector<Row> rows = {
        {"null cluster", [] { return kaltoTransferPLUCluster(nullptr); }, -1, 0, {}},
        {"wire records: null data with a whole record", [] { return kaltoTransferPLU(nullptr, 64); }, -1, 0, {}},
        {"wire records: null data and no whole record sends zeros", [] { return kaltoTransferPLU(nullptr, 63); }, 0, 1,
         zeroPayload},
        {"wire records: negative length sends zeros", [wire] { return kaltoTransferPLU(wire->data(), INT_MIN); }, 0, 1,
         zeroPayload},
        {"wire records: huge length copies 256 bytes", [wire] { return kaltoTransferPLU(wire->data(), INT_MAX); }, 0, 1,
         [wire](const Payload& p) { EXPECT_EQ(p, *wire); }},
        {"wire records: 130 bytes copy two records", [wire] { return kaltoTransferPLU(wire->data(), 130); }, 0, 1,
         [wire](const Payload& p) {
             EXPECT_EQ(Slice(p, 0, 128), Slice(*wire, 0, 128));
             EXPECT_EQ(Slice(p, 128, 128), Payload(128, 0));
         }},
        {"hotkeys: null numbers", [] { return kaltoTransferHotkey(nullptr, 0); }, -1, 0, {}},
        {"JSON: 1001 PLUs go as 251 clusters", [many] { return kaltoTransferPLUByJson(many.c_str()); }, 0, 251,
         [](const Payload& p) {
             EXPECT_EQ(Slice(p, NumberField, 3), (Payload{0x00, 0x10, 0x01}));  // PLU 1001 alone
             EXPECT_EQ(Slice(p, WireRecordSize + NumberField, 3), (Payload{0, 0, 0}));
         }},
        {"JSON: a name of 100000 bytes is cut to 35", [hugeName] { return kaltoTransferPLUByJson(hugeName.c_str()); }, 0, 1,
         [](const Payload& p) {
             Payload name(35, 'x');
             name.push_back(' ');
             EXPECT_EQ(Slice(p, 0, 36), name);
             EXPECT_EQ(Slice(p, CodeField, 5), (Payload{0x77, 0x77, 0x77, 0x77, 0x77}));
         }},
        {"JSON: unit 200 keeps its steps", [hugeUnit] { return kaltoTransferPLUByJson(hugeUnit.c_str()); }, 0, 1,
         [](const Payload& p) {
             EXPECT_EQ(p[UnitByte], 200);
             EXPECT_EQ(Slice(p, TareField, 3), (Payload{0x00, 0x00, 0x07}));
         }},
        {"record with a name of 36 bytes and more",
         [] {
             PluRecord cluster[4]{};
             cluster[0] = Plain();
             cluster[0].Name = LongName36;
             return kaltoTransferPLUCluster(cluster);
         },
         0, 1, [](const Payload& p) { EXPECT_EQ(Slice(p, 0, 36), Payload(LongName36, LongName36 + 36)); }},
        {"text line of a null record",
         [] {
             char line[8] = {};
             return kaltoPLUToStrEx(nullptr, line, INT_MAX);
         },
         -1,
         0,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sim.scale.ClearReceived();
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(sim.ReceivedCount(), row.frames);
        if (row.check && row.frames > 0) row.check(LastPayload());
    }
}

}  // namespace
}  // namespace kalto
