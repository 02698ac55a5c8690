// Bad input through the exported API, one table: null pointers, JSON of every wrong shape,
// negative and huge lengths. Each row gives its defined result, and a row that must send
// nothing leaves the scale's log empty. Host buffers are heap blocks of exactly the size the
// call may touch, so that the sanitizer build catches any read or write past them.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/connected_sim.hpp"

namespace kalto {
namespace {

constexpr uint8_t CmdAcked = 0xF1;     // the scale acknowledges it
constexpr uint8_t CmdAnswered = 0xF2;  // the scale answers it with a data frame

struct BadInput : test::ConnectedSim {
    void SetUp() override {
        sim.scale.On(CmdAcked, sim::AnyArgument,
                     [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Acknowledge(); });
        sim.scale.On(CmdAnswered, sim::AnyArgument, [](sim::ScaleSim&, const sim::Request& r) {
            std::array<uint8_t, PayloadSize> p{};
            p.fill(0xA5);
            return sim::Reply::WithPayload(r, p);
        });
        Connect();
    }
};

// Exactly n bytes on the heap.
std::unique_ptr<uint8_t[]> HeapBytes(std::size_t n, uint8_t fill) {
    auto p = std::make_unique<uint8_t[]>(n);
    std::fill_n(p.get(), n, fill);
    return p;
}

struct Row {
    std::string name;
    std::function<int32_t()> call;
    int32_t expected;
    std::size_t framesSent;
};

std::vector<Row> JsonRows() {
    // Texts that are no JSON, or JSON that is no array of objects.
    const std::vector<std::string> shapes = {
        "",
        " ",
        "[",
        "]",
        "{",
        "[{",
        "[{]",
        "[{\"PLU\":}]",
        "[{\"PLU\" 1}]",
        "[{\"PLU\":1,}]",
        "[1,]",
        "not json",
        "{}",
        "{\"PLU\":1}",
        "\"text\"",
        "12",
        "true",
        "null",
        "[1,2]",
        "[[]]",
        "[{}, 3]",
        "[null]",
        "[\"a\"]",
        "[{\"PLU\":1e999}]",
        "[{\"Name\":\"\\ud800\"}]",
        "[{\"PLU\":1}] trailing",
        std::string(5000, '['),
        std::string("[{\"Name\":\"") + std::string(100000, 'x'),
        // Whole JSON, but a value nested 100000 deep (printed as a record's text it would recurse).
        "[{\"PLU\":1,\"LFCode\":1,\"Name\":" + std::string(100000, '[') + std::string(100000, ']') + "}]",
    };
    using JsonExport = int32_t(KALTO_CALL*)(const char*);
    const std::pair<const char*, JsonExport> exports[] = {
        {"PLU", &kaltoTransferPLUByJson},
        {"nutrition table", &kaltoTransferNutritionTableClusterByJson},
        {"PLU nutrition", &kaltoTransferPluNutritionClusterByJson},
    };
    std::vector<Row> rows;
    for (const auto& [name, call] : exports) {
        rows.push_back({std::string(name) + " JSON: null text", [call] { return call(nullptr); }, -1, 0});
        for (const std::string& text : shapes) {
            rows.push_back(
                {std::string(name) + " JSON: " + text.substr(0, 40), [call, text] { return call(text.c_str()); }, -1, 0});
        }
    }
    return rows;
}

std::vector<Row> PointerAndLengthRows() {
    return {
        {"weight into a null pointer", [] { return kaltoGetPluWeight(nullptr); }, -1, 0},
        {"command with null data and bytes to read", [] { return kaltoTransfercmddata(CmdAcked, 0, 0, 0, nullptr, 10); }, -1,
         0},
        {"command with null data and no bytes", [] { return kaltoTransfercmddata(CmdAcked, 0, 0, 0, nullptr, 0); }, 0, 1},
        {"command with a negative length",
         [] {
             auto data = HeapBytes(1, 0x11);
             return kaltoTransfercmddata(CmdAcked, 0, 0, 0, data.get(), INT_MIN);
         },
         0, 1},
        {"command with a huge length reads 256 bytes at most",
         [] {
             auto data = HeapBytes(PayloadSize, 0x22);
             return kaltoTransfercmddata(CmdAcked, 0, 0, 0, data.get(), INT_MAX);
         },
         0, 1},
        {"upload into a null buffer with bytes to write", [] { return kaltoUploadData(CmdAnswered, 0, 0, nullptr, 5); }, -1, 0},
        {"upload with a huge length writes 256 bytes at most",
         [] {
             auto buffer = HeapBytes(PayloadSize, 0);
             const int32_t r = kaltoUploadData(CmdAnswered, 0, 0, buffer.get(), INT_MAX);
             return r == 0 && buffer[PayloadSize - 1] == 0xA5 ? 0 : -2;
         },
         0, 1},
        {"upload with a negative length writes nothing",
         [] {
             auto buffer = HeapBytes(1, 0x33);
             const int32_t r = kaltoUploadData(CmdAnswered, 0, 0, buffer.get(), -1);
             return r == 0 && buffer[0] == 0x33 ? 0 : -2;
         },
         0, 1},
        {"frame with a null header and header bytes",
         [] {
             auto data = HeapBytes(4, 0);
             return kaltoTransferData(nullptr, 2, data.get(), 4);
         },
         -1, 0},
        {"frame with null data and data bytes",
         [] {
             const uint8_t header[3] = {CmdAcked, 0, 0};
             return kaltoTransferData(header, 2, nullptr, 4);
         },
         -1, 0},
        {"frame with a huge header index reads 259 bytes at most",
         [] {
             auto header = HeapBytes(FrameSumOffset, 0);
             header[0] = CmdAcked;
             return kaltoTransferData(header.get(), INT_MAX, nullptr, 0);
         },
         0, 1},
        {"frame with huge lengths on both",
         [] {
             auto header = HeapBytes(3, 0);
             header[0] = CmdAcked;
             auto data = HeapBytes(PayloadSize, 0x44);
             return kaltoTransferData(header.get(), 2, data.get(), INT_MAX);
         },
         0, 1},
    };
}

TEST_F(BadInput, EveryRowGivesItsResultAndSendsOnlyWhatItMay) {
    std::vector<Row> rows = JsonRows();
    for (Row& r : PointerAndLengthRows()) rows.push_back(std::move(r));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.scale.ClearReceived();
        EXPECT_EQ(row.call(), row.expected);
        EXPECT_EQ(sim.ReceivedCount(), row.framesSent);
    }
    // The link still works after all of it.
    EXPECT_EQ(kaltoTransfercmddata(CmdAcked, 0, 0, 0, nullptr, 0), 0);
}

// A record that names a field twice is refused whole, nothing sent: which of the two the host
// meant is unknown (a parser keeps the last one silently). The same text without the repeat goes
// out, so the refusal is the repeat's.
TEST_F(BadInput, AFieldGivenTwiceInARecordSendsNothing) {
    const std::string fields = "\"LFCode\":7,\"Name\":\"E\",\"iUnit\":1,\"isPrint\":[true],\"percent\":[1],\"value\":[1]";
    struct Text {
        const char* what;
        std::string json;
        bool sent;
    };
    const Text texts[] = {
        {"each field once", "[{" + fields + "}]", true},
        {"a number field again", "[{" + fields + ",\"LFCode\":8}]", false},
        {"a text field again, with the same value", "[{\"Name\":\"E\"," + fields + "}]", false},
        {"the repeat in the second record", "[{" + fields + "},{" + fields + ",\"iUnit\":2}]", false},
        {"an object inside a record holding a key twice", "[{" + fields + ",\"Extra\":{\"k\":1,\"k\":2}}]", false},
    };
    using JsonExport = int32_t(KALTO_CALL*)(const char*);
    const std::pair<const char*, JsonExport> exports[] = {
        {"PLU", &kaltoTransferPLUByJson},
        {"nutrition table", &kaltoTransferNutritionTableClusterByJson},
        {"PLU nutrition", &kaltoTransferPluNutritionClusterByJson},
    };
    for (const auto& [name, call] : exports) {
        for (const Text& t : texts) {
            SCOPED_TRACE(std::string(name) + ": " + t.what);
            sim.scale.ClearReceived();
            EXPECT_EQ(call(t.json.c_str()), t.sent ? 0 : -1);
            EXPECT_EQ(sim.ReceivedCount() > 0, t.sent);
        }
    }
}

}  // namespace
}  // namespace kalto
