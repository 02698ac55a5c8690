// PLU records read back from the simulated scale: unpacking, JSON text, the block loop.
#include <algorithm>
#include <functional>

#include "codec/json_writer.hpp"
#include "plu_sim_link.hpp"
#include "support/fake_channel.hpp"
#include "records/plu_unpack.hpp"
#include "records/plu_upload.hpp"

namespace kalto {
namespace {

using test::Bytes;
using WireRecord = sim::PluStore::WireRecord;

// A wire record with the given name (space-filled) and PLU number, every other byte 0.
WireRecord Wire(const std::string& name, int32_t number) {
    WireRecord w{};
    for (std::size_t i = 0; i < 36; ++i) w[i] = i < name.size() ? static_cast<uint8_t>(name[i]) : 0x20;
    // Packs two decimal digits into a byte, highest first: 123456 becomes 12 34 56 in hex, and 42
    // becomes 00 00 42. Digits above the sixth are lost.
    w[36] = static_cast<uint8_t>((number / 100000 % 10) << 4 | (number / 10000 % 10));
    w[37] = static_cast<uint8_t>((number / 1000 % 10) << 4 | (number / 100 % 10));
    w[38] = static_cast<uint8_t>((number / 10 % 10) << 4 | (number % 10));
    return w;
}

// Overwrites part of a record and leaves the rest. The caller must keep offset plus length within
// the record's 64 bytes, since nothing is checked here.
void Put(WireRecord& w, std::size_t offset, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), w.begin() + static_cast<std::ptrdiff_t>(offset));
}

// One unpacking rule: set changes a record that starts as PLU 1, "APPLE", together with default
// settings, and check looks at the members the rule is about.
struct UnpackCase {
    const char* what;
    std::function<void(WireRecord&, Settings&)> set;
    std::function<void(const UploadedPlu&)> check;
};

TEST(PluUnpack, FieldRules) {
    const UnpackCase cases[] = {
        {"name APPLE", [](WireRecord&, Settings&) {}, [](const UploadedPlu& p) { EXPECT_EQ(p.Name, "APPLE"); }},
        {"inner spaces stay",
         [](WireRecord& w, Settings&) {
             // These five bytes replace "APPLE". The spaces between A and B belong to the name;
             // the ones from B to the end of the field are cut.
             Put(w, 0, Bytes({'A', ' ', ' ', 'B', ' '}));
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.Name, "A  B"); }},
        {"name ends at a zero byte",
         [](WireRecord& w, Settings&) {
             Put(w, 0, Bytes({'A', 0, 'B'}));
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.Name, "A"); }},
        {"PLU number",
         [](WireRecord& w, Settings&) {
             // Packed decimal, highest digits first, so the hex digits read as the number itself.
             Put(w, 36, Bytes({0x12, 0x34, 0x56}));
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.LFCode, 123456); }},
        {"price, Position 2",
         [](WireRecord& w, Settings&) {
             // The eight digits read 00005678, and the position setting is the number of decimals:
             // 5678 / 100 = 56.78. With position 0 the same bytes give 5678.
             Put(w, 43, Bytes({0, 0, 0x56, 0x78}));
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.UnitPrice, 56.78); }},
        {"price, Position 0",
         [](WireRecord& w, Settings& s) {
             Put(w, 43, Bytes({0, 0, 0x56, 0x78}));
             s.position = 0;
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.UnitPrice, 5678); }},
        {"price, Position 3",
         [](WireRecord& w, Settings& s) {
             // The largest price the four bytes hold, 99999999, divided by 1000.
             Put(w, 43, Bytes({0x99, 0x99, 0x99, 0x99}));
             s.position = 3;
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.UnitPrice, 99999.999); }},
        {"tare in unit 4",
         [](WireRecord& w, Settings&) {
             w[47] = 4;
             // With ice switched off the three bytes are packed decimal: 000500 steps of 0.001 in
             // unit 4 give 0.5.
             Put(w, 56, Bytes({0x00, 0x05, 0x00}));
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Tare, 0.5);
             EXPECT_EQ(p.Ice, 0);
         }},
        {"tare and ice",
         [](WireRecord& w, Settings& s) {
             w[47] = 4;
             // With ice switched on the three bytes are one binary number, low byte first, here
             // 0x0283E8 = 164840. Its low 14 bits are the tare and the bits above are the ice in
             // tenths: 164840 = 10 * 16384 + 1000, so the ice is 1.0 and the tare is 1000 steps of
             // 0.001.
             Put(w, 56, Bytes({0xE8, 0x83, 0x02}));
             s.isShowIce = true;
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Tare, 1);
             EXPECT_EQ(p.Ice, 1);
         }},
        {"ice in tenths",
         [](WireRecord& w, Settings& s) {
             // 0x00C005 = 3 * 16384 + 5, which gives three tenths of ice and a tare of 5. The unit
             // is 0 here, so the tare has no decimals.
             Put(w, 56, Bytes({0x05, 0xC0, 0x00}));
             s.isShowIce = true;
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Tare, 5);
             EXPECT_EQ(p.Ice, 0.3);
         }},
        {"package weight in unit 5",
         [](WireRecord& w, Settings&) {
             w[47] = 5;
             // Unit 5 has one decimal, so 125 steps are 12.5.
             Put(w, 52, Bytes({0x00, 0x01, 0x25}));
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.PackageWeight, 12.5); }},
        {"unit 13 reports raw steps",
         [](WireRecord& w, Settings&) {
             // This unit has no scale of its own, so the packed digits are reported undivided:
             // 001234 stays 1234.
             w[47] = 0x0D;
             Put(w, 52, Bytes({0, 0x12, 0x34}));
             Put(w, 56, Bytes({0, 0, 0x07}));
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.WeightUnit, 13);
             EXPECT_EQ(p.PackageWeight, 1234);
             EXPECT_EQ(p.Tare, 7);
         }},
        {"unit 15 with ice reports raw steps",
         [](WireRecord& w, Settings& s) {
             w[47] = 0x0F;
             // With ice on, the first byte is the lowest, so 09 00 00 is 9 and not 90000.
             Put(w, 56, Bytes({0x09, 0, 0}));
             s.isShowIce = true;
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.Tare, 9); }},
        {"package 0x83", [](WireRecord& w, Settings&) { w[55] = 0x83; },
         [](const UploadedPlu& p) {
             // The low nibble is the tolerance. The high nibble is a code for the type and not the
             // type itself: 8 stands for 2, and in the next case 2 stands for 4.
             EXPECT_EQ(p.PackageType, 2);
             EXPECT_EQ(p.Tolerance, 3);
         }},
        {"package 0x23", [](WireRecord& w, Settings&) { w[55] = 0x23; },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.PackageType, 4);
             EXPECT_EQ(p.Tolerance, 3);
         }},
        {"bar code and lock", [](WireRecord& w, Settings&) { w[42] = 0x85; },
         [](const UploadedPlu& p) {
             // Bit 7 is the lock and the other seven bits are the bar code: 0x85 is 0x80 + 5. The
             // next case, 0x7F, is the highest code without the lock.
             EXPECT_EQ(p.BarCode, 5);
             EXPECT_TRUE(p.IsLock);
         }},
        {"bar code without lock", [](WireRecord& w, Settings&) { w[42] = 0x7F; },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.BarCode, 127);
             EXPECT_FALSE(p.IsLock);
         }},
        {"unit and quantity unit", [](WireRecord& w, Settings&) { w[47] = 0x24; },
         [](const UploadedPlu& p) {
             // The byte holds two units: high nibble 2 for quantity, low nibble 4 for weight.
             EXPECT_EQ(p.WeightUnit, 4);
             EXPECT_EQ(p.QtyUnit, 2);
         }},
        {"shelf time -5",
         [](WireRecord& w, Settings&) {
             // Low byte first this is 0x8005, a sign bit and the magnitude 5. Read as two's
             // complement it would be -32763.
             Put(w, 48, Bytes({0x05, 0x80}));
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.ShlefTime, -5); }},
        {"rebate and multi-label",
         [](WireRecord& w, Settings&) {
             // The same byte value is signed in the rebate, 254 - 256 = -2, and unsigned in the
             // multi-label.
             w[40] = 0xFE;
             w[39] = 0xFE;
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Rebate, -2);
             EXPECT_EQ(p.MultiLabel, 254);
         }},
        {"department", [](WireRecord& w, Settings&) { w[41] = 0x42; }, [](const UploadedPlu& p) { EXPECT_EQ(p.Deptment, 42); }},
        {"message as 16 bits",
         [](WireRecord& w, Settings&) {
             // One 16-bit message, low byte first: 0x012C = 300.
             Put(w, 50, Bytes({0x2C, 0x01}));
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Message1, 300);
             EXPECT_EQ(p.Message2, 0);
         }},
        {"two messages",
         [](WireRecord& w, Settings& s) {
             // The same two bytes as in the case before; the setting alone divides them into 0x2C
             // = 44 and 1.
             Put(w, 50, Bytes({0x2C, 0x01}));
             s.useMessage2 = true;
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Message1, 44);
             EXPECT_EQ(p.Message2, 1);
         }},
        {"zero code", [](WireRecord&, Settings&) {}, [](const UploadedPlu& p) { EXPECT_EQ(p.Code, ""); }},
        {"code 123",
         [](WireRecord& w, Settings&) {
             // The ten digits read 0000000123, and the leading zeros are dropped. A code made of
             // zeros alone therefore becomes an empty text, as the case above expects.
             Put(w, 59, Bytes({0, 0, 0, 0x01, 0x23}));
         },
         [](const UploadedPlu& p) { EXPECT_EQ(p.Code, "123"); }},
        {"recommended days 300",
         [](WireRecord& w, Settings& s) {
             // Bytes 34 and 35 carry the days, the first one raised by 160: (0xA1 - 160) * 256 +
             // 0x2C = 256 + 44 = 300. The name is then the 34 bytes before them.
             Put(w, 30, Bytes({'X', ' ', ' ', 'Y', 0xA1, 0x2C}));
             s.isShowRecomdays = true;
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Recomdays, 300);
             EXPECT_EQ(p.Name.size(), 34u);
             EXPECT_EQ(p.Name.substr(30), "X  Y");
         }},
        {"recommended days from spaces", [](WireRecord&, Settings& s) { s.isShowRecomdays = true; },
         [](const UploadedPlu& p) {
             // The trailing spaces are cut first, and the bytes they leave count as 0: (0 - 160) *
             // 256 + 0 = -40960. Using the raw spaces would give -32736.
             EXPECT_EQ(p.Recomdays, -40960);
             EXPECT_EQ(p.Name, "APPLE");
         }},
        {"recommended days off",
         [](WireRecord& w, Settings&) {
             // Without the setting both bytes belong to the name. They are not spaces, so the 29
             // spaces before them are no longer trailing and stay.
             Put(w, 34, Bytes({0xA1, 0x2C}));
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Recomdays, 0);
             EXPECT_EQ(p.Name, std::string("APPLE") + std::string(29, ' ') + "\xA1\x2C");
         }},
        {"SRI LANKA divides name and code",
         [](WireRecord& w, Settings& s) {
             // Bytes 25 to 29 end the name, 30 to 34 are the first five code characters, and the Q
             // in byte 35 goes to neither. The other five characters follow at 59, as plain text
             // here and not as packed digits.
             Put(w, 25, Bytes({'Z', 'Z', 'Z', 'Z', 'Z', '1', '2', '3', '4', '5', 'Q'}));
             Put(w, 59, Bytes({'6', '7', '8', '9', '0'}));
             s.languageCode = "SRI LANKA";
             s.isShowRecomdays = true;  // not used with this language
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Name, std::string("APPLE") + std::string(20, ' ') + "ZZZZZ");
             EXPECT_EQ(p.Code, "1234567890");
             EXPECT_EQ(p.Recomdays, 0);
         }},
        {"SRI LANKA code ends at a zero byte",
         [](WireRecord& w, Settings& s) {
             Put(w, 30, Bytes({'1', '2'}));
             // The 9 is not reached: bytes 32 to 35 are trailing spaces of the name field and are
             // cut, so the code text ends after "12".
             Put(w, 59, Bytes({'9', 0, 0, 0, 0}));
             s.languageCode = "SRI LANKA";
         },
         [](const UploadedPlu& p) {
             // Only the spaces at the end of the whole field are trailing ones.
             EXPECT_EQ(p.Name, "APPLE" + std::string(25, ' '));
             EXPECT_EQ(p.Code, "12");
         }},
        {"other language codes change nothing",
         [](WireRecord& w, Settings& s) {
             Put(w, 59, Bytes({0, 0, 0, 0x01, 0x23}));
             s.languageCode = "CHINESE";
         },
         [](const UploadedPlu& p) {
             EXPECT_EQ(p.Name, "APPLE");
             EXPECT_EQ(p.Code, "123");
         }},
    };
    // Record and settings are built anew for each case, so a setting switched on in one cannot
    // reach the next.
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.what);
        WireRecord w = Wire("APPLE", 1);
        Settings settings;
        c.set(w, settings);
        const auto plu = UnpackPluWireRecord(w, settings);
        ASSERT_TRUE(plu.has_value());
        c.check(*plu);
    }
}

TEST(PluUnpack, EmptyAndBlankSlotsGiveNothing) {
    WireRecord empty = Wire("APPLE", 1);
    // 0xFF in the first byte marks an empty slot, whatever follows it.
    empty[0] = 0xFF;
    WireRecord zeroName = Wire("", 1);
    zeroName[0] = 0;
    // The name ends at the zero before this A, so the slot counts as blank although the field
    // holds a letter.
    zeroName[1] = 'A';
    Settings settings;
    EXPECT_FALSE(UnpackPluWireRecord(empty, settings));
    EXPECT_FALSE(UnpackPluWireRecord(Wire("", 1), settings)) << "36 spaces";
    EXPECT_FALSE(UnpackPluWireRecord(zeroName, settings));
    settings.languageCode = "SRI LANKA";
    EXPECT_FALSE(UnpackPluWireRecord(Wire("", 1), settings));
}

TEST(PluUnpack, JsonTextInHouseLayoutAndMemberOrder) {
    WireRecord w = Wire("Caf\xE9 \"big\" \\ 1", 42);
    // Bytes that hold two values are set to show both: 0x81 is lock plus bar code 1, and 0x14 is
    // quantity unit 1 with weight unit 4.
    w[39] = 3, w[40] = 0xFF, w[41] = 0x07, w[42] = 0x81, w[47] = 0x14;
    Put(w, 43, Bytes({0, 0, 0x12, 0x50}));
    Put(w, 48, Bytes({0x05, 0x80}));
    Put(w, 50, Bytes({0x2C, 0x01}));
    Put(w, 52, Bytes({0x00, 0x02, 0x50}));
    // High nibble 4 is the code for package type 1, and the low nibble is tolerance 2.
    w[55] = 0x42;
    Put(w, 56, Bytes({0x00, 0x00, 0x05}));
    Put(w, 59, Bytes({0, 0, 0, 0x01, 0x23}));
    auto plu = UnpackPluWireRecord(w, Settings{});
    ASSERT_TRUE(plu);
    // The wire record carries no hotkey; the number is filled in after unpacking and before the
    // text is written.
    plu->HotKey = 85;
    JsonWriter json;
    WritePluJson(*plu, json);
    const std::string expected =
        "{\r\n \"PackageWeight\": 0.25,\r\n \"PackageType\": 1,\r\n \"Ice\": 0,\r\n \"Message2\": 0,\r\n \"Message1\": 300,"
        "\r\n \"BarCode\": 1,\r\n \"WeightUnit\": 4,\r\n \"HotKey\": 85,\r\n \"MultiLabel\": 3,\r\n \"Tolerance\": 2,"
        "\r\n \"Account\": 0,\r\n \"UnitPrice\": 12.5,\r\n \"QtyUnit\": 1,\r\n \"Reserved2\": 0,\r\n \"Reserved1\": 0,"
        "\r\n \"LFCode\": 42,\r\n \"IsLock\": true,\r\n \"Rebate\": -1,\r\n \"Deptment\": 7,\r\n \"Tare\": 0.005,"
        "\r\n \"Name\": \"Caf\xE9 \\\"big\\\" \\\\ 1\",\r\n \"Code\": \"123\",\r\n \"Recomdays\": 0,\r\n \"ShlefTime\": -5,"
        "\r\n \"Reserved\": 0\r\n}";
    // The whole text must match, line ends, indent and member order included. Quotes and
    // backslashes are escaped, while the byte 0xE9 goes through as it is.
    EXPECT_EQ(std::string(json.Finish()), expected);
}

struct PluUpload : test::PluSimLink {
    struct Delivered {
        std::string json;
        int32_t number;
    };
    std::vector<Delivered> delivered;
    PluJsonSink Sink() {
        return [this](std::string_view json, int32_t number) {
            // Reads the byte just past the view, which is valid because the upload must hand over
            // zero-terminated text. A sink may then pass data() on as a C string.
            EXPECT_EQ(json.data()[json.size()], '\0');
            // The text is copied into the list so that it outlasts the call.
            delivered.push_back({std::string(json), number});
        };
    }
    // Block-read frames of the PLU area the scale received, in order, as block numbers.
    std::vector<int32_t> BlocksAsked() {
        std::vector<int32_t> blocks;
        for (const auto& f : sim.Received()) {
            // Hotkey pages are read with the same command and argument; the third payload byte
            // tells them apart, 0x80 for PLU blocks and 0 for pages. The payload starts at byte 3
            // of the frame, so bytes 3 and 4 are the block number, low byte first.
            if (f.bytes.size() == FrameSize && f.Command() == 14 && f.Argument() == 3 && f.bytes[5] == 0x80)
                blocks.push_back(f.bytes[3] | f.bytes[4] << 8);
        }
        return blocks;
    }
    // Gives PLU i + 1 the name "P" and its number, so name, number and place agree. Four of them
    // make a block.
    void Fill(int count, test::SimScale& scale) {
        for (int i = 0; i < count; ++i) scale.scale.memory.plus.Append(Wire("P" + std::to_string(i + 1), i + 1));
    }
    void Fill(int count) { Fill(count, sim); }
    // The link aimed at another scale, holding PLUs 1 to count, and nothing delivered yet.
    void UseFresh(test::SimScale& fresh, int count) {
        link.Host = fresh.Address();
        link.Port = fresh.Port();
        Fill(count, fresh);
        // A test that runs several scales in a loop would otherwise add this run's PLUs to the
        // last one's.
        delivered.clear();
    }
};

TEST_F(PluUpload, EndMarkAtOnce) {
    EXPECT_EQ(UploadPluData(link, settings, Sink()), 0);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(sim.ReceivedCount(), 4u) << "three hotkey pages, then block 0";
    EXPECT_EQ(BlocksAsked(), std::vector<int32_t>{0});
    // Frames 0 to 2 are the hotkey pages, so index 3 is the first block request; after its three
    // address bytes the payload must be zero.
    const auto payload = PayloadOf(3);
    EXPECT_EQ(std::vector<uint8_t>(payload.begin() + 3, payload.end()), std::vector<uint8_t>(253, 0));
}

TEST_F(PluUpload, TwoFullBlocksThenTheEnd) {
    Fill(8);
    EXPECT_EQ(UploadPluData(link, settings, Sink()), 8);
    ASSERT_EQ(delivered.size(), 8u);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(delivered[static_cast<std::size_t>(i)].number, i + 1);
        // The comma is part of the search, so that a number does not match the start of a longer
        // one.
        EXPECT_NE(delivered[static_cast<std::size_t>(i)].json.find("\"LFCode\": " + std::to_string(i + 1) + ","),
                  std::string::npos);
    }
    // Two full blocks do not show where the PLUs end; a third request is needed to meet the end
    // mark.
    EXPECT_EQ(BlocksAsked(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(PluUpload, SkippedSlotsKeepTheirNumbersAndTheCountHasWholeBlocks) {
    Fill(4);
    // The store is changed in place through its read access to make gaps between PLUs that Fill
    // does not make.
    auto& store = const_cast<std::vector<WireRecord>&>(sim.scale.memory.plus.Records());
    store[1][0] = 0xFF;
    store[2] = Wire("", 3);
    store.push_back(Wire("P5", 5));  // block 1, slot 0; slots 1 to 3 read as empty
    // Block 0 and the partly filled block 1 count four places each, although three PLUs are
    // delivered.
    EXPECT_EQ(UploadPluData(link, settings, Sink()), 8);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].number, 1);
    // A number is the slot's place, block * 4 + slot + 1. Skipped slots use theirs up: slot 3 of
    // block 0 is 4, and slot 0 of block 1 is 5.
    EXPECT_EQ(delivered[1].number, 4);
    EXPECT_EQ(delivered[2].number, 5);
}

TEST_F(PluUpload, HotKeysComeFromThePagesFirstKeyWinning) {
    Fill(2);
    sim.scale.memory.plus.HotkeyPage(0)[3 * 4 + 2] = 0x02;  // key 5: PLU 2
    sim.scale.memory.plus.HotkeyPage(1)[3 * 5 + 2] = 0x02;  // key 90: PLU 2
    // Two PLUs still count as one whole block, so the result is 4.
    ASSERT_EQ(UploadPluData(link, settings, Sink()), 4);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_NE(delivered[0].json.find("\"HotKey\": 0,"), std::string::npos);
    EXPECT_NE(delivered[1].json.find("\"HotKey\": 5,"), std::string::npos);
}

TEST_F(PluUpload, NullSinkReadsTheSameBlocks) {
    Fill(6);
    // An empty std::function throws when it is called, so the upload has to test it first. Six
    // PLUs take two blocks, which gives 8.
    EXPECT_EQ(UploadPluData(link, settings, PluJsonSink{}), 8);
    EXPECT_EQ(BlocksAsked(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(PluUpload, FailedBlockAfterSomeDeliveriesAnswersMinusOne) {
    Fill(12);
    sim.scale.On(14, 3, [](sim::ScaleSim&, const sim::Request& r) -> std::optional<sim::Reply> {
        // Refuses PLU block 2, the one that holds PLUs 9 to 12; the check of byte 2 keeps the
        // hotkey pages out of it.
        if (r.payload[2] == 0x80 && r.payload[0] == 2) return sim::Reply::Refusal();
        return std::nullopt;
    });
    EXPECT_EQ(UploadPluData(link, settings, Sink()), -1);
    EXPECT_EQ(delivered.size(), 8u) << "what was delivered stays delivered";
    // Block 2 appears once: a refusal ends the upload without using the link's retry.
    EXPECT_EQ(BlocksAsked(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(PluUpload, FailedHotkeyPageReadsNoBlock) {
    Fill(4);
    sim.scale.On(14, 3, [](sim::ScaleSim&, const sim::Request& r) -> std::optional<sim::Reply> {
        // 0x03FA is block 1018, the last of the three hotkey pages. The pages are read before the
        // first PLU block, so the upload stops with nothing delivered.
        if (r.payload[2] == 0 && r.payload[0] == 0xFA) return sim::Reply::Refusal();
        return std::nullopt;
    });
    EXPECT_EQ(UploadPluData(link, settings, Sink()), -1);
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(BlocksAsked().empty());
}

TEST_F(PluUpload, AFullMemoryEndsAfter5120BlocksWithoutAnEndMark) {
    // 5120 blocks of four slots are 20480 PLUs. The numbers run from 1 to 20480 without a repeat,
    // which matters because a block of PLU numbers delivered before is not taken as an answer.
    for (int32_t i = 0; i < 20480; ++i) sim.scale.memory.plus.Append(Wire("X", i % 999999 + 1));
    int32_t calls = 0;
    int32_t last = 0;
    EXPECT_EQ(UploadPluData(link, settings, [&](std::string_view, int32_t number) { ++calls, last = number; }), 20480);
    EXPECT_EQ(calls, 20480);
    EXPECT_EQ(last, 20480);
    // Every block asked once, in order; a block asked again in a row is a retry (a reply later
    // than the interval on a loaded machine), which the upload counts once.
    auto blocks = BlocksAsked();
    // Removes repeats that stand next to each other and no others, so a block asked for out of
    // order still fails the checks below.
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    ASSERT_EQ(blocks.size(), 5120u);
    for (int32_t i = 0; i < 5120; ++i) ASSERT_EQ(blocks[static_cast<std::size_t>(i)], i);
}

TEST_F(PluUpload, ASinkThatUsesTheLinkDoesNotDisturbTheBlock) {
    Fill(4);
    std::vector<int32_t> numbers;
    UploadPluData(link, settings, [&](std::string_view json, int32_t number) {
        numbers.push_back(number);
        EXPECT_NE(json.find("\"Name\": \"P" + std::to_string(number) + "\""), std::string::npos);
        // All four PLUs come from one block, so the three still to be delivered would be spoiled
        // if the upload read them from the link's payload during the calls.
        link.Payload.fill(0x11);  // as an exchange of the host's own would leave it
    });
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4}));
}


// The PLU numbers of the delivered JSON texts, in order.
std::vector<int32_t> Numbers(const std::vector<PluUpload::Delivered>& delivered) {
    std::vector<int32_t> numbers;
    for (const auto& d : delivered) {
        const std::size_t at = d.json.find("\"LFCode\": ");
        // The searched text is 10 characters long, and stoi stops at the comma after the number. A
        // text without the member gives -1, which matches no expected list.
        numbers.push_back(at == std::string::npos ? -1 : std::stoi(d.json.substr(at + 10)));
    }
    return numbers;
}

std::vector<int32_t> OneTo(int32_t n) {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

// Data replies to command 14: three hotkey pages (0 to 2), then PLU blocks 0, 1, ... (3, 4, ...).
constexpr int32_t PluBlock1Reply = 4;

TEST_F(PluUpload, ACutBlockReplyIsNoBlockAndIsAskedForAgain) {
    for (const int32_t length : {1, 3, 40, 233, 260}) {
        SCOPED_TRACE(length);
        // A new scale for each length starts the reply count and the injected counters from zero,
        // so the reply numbers in the window hold in each round.
        test::SimScale fresh;
        test::FakeLine fake(fresh.scale);
        fake.Drive(link);
        UseFresh(fresh, 8);
        fresh.scale.faults.replyLength = length;
        // Starts at the reply to block 1 and covers a single reply to command 14, so the repeated
        // request gets a whole block.
        fresh.scale.faults.cut = sim::ReplyWindow{PluBlock1Reply, 1, 14};
        // The cut reply costs one of the link's attempts and adds nothing to the count: two blocks
        // of four are 8.
        EXPECT_EQ(UploadPluData(link, settings, Sink()), 8);
        EXPECT_EQ(Numbers(delivered), OneTo(8)) << "block 0's PLUs never stand in for block 1's";
        EXPECT_EQ(fresh.scale.Injected().cut, 1);
    }
}

TEST_F(PluUpload, BlockRepliesAlwaysCutFailTheUploadAfterTheRetries) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    Fill(8);
    sim.scale.faults.replyLength = 3;
    // With -1 the window has no end, so the repeated request for block 1 is cut as well.
    sim.scale.faults.cut = sim::ReplyWindow{PluBlock1Reply, -1, 14};
    EXPECT_EQ(UploadPluData(link, settings, Sink()), -1);
    // Block 0 was complete before the trouble began, so its PLUs have been delivered even though
    // the result is -1.
    EXPECT_EQ(Numbers(delivered), OneTo(4));
    EXPECT_EQ(BlocksAsked(), (std::vector<int32_t>{0, 1, 1})) << "block 1 sent again within the retry count";
}

TEST_F(PluUpload, ADuplicateOfThePreviousBlockJustBeforeTheRealOneIsNotDeliveredTwice) {
    Fill(12);
    sim.scale.faults.replayPrevious = true;
    // From block 1 on, a copy of the previous data reply comes ahead of the real one. Taking the
    // copy for the answer would deliver PLUs 1 to 4 a second time.
    sim.scale.faults.replayed = sim::ReplyWindow{PluBlock1Reply, -1, 14};
    EXPECT_EQ(UploadPluData(link, settings, Sink()), 12);
    EXPECT_EQ(Numbers(delivered), OneTo(12));
    EXPECT_EQ(sim.scale.Injected().replayed, 3) << "before blocks 1, 2 and the end mark";
    // The copies are passed over while waiting, so they cause no new request. Block 3 is the one
    // with the end mark.
    EXPECT_EQ(BlocksAsked(), (std::vector<int32_t>{0, 1, 2, 3})) << "each block asked for once";
}

TEST_F(PluUpload, ABlockReplayedLaterStillIsNotDeliveredAgain) {
    // From block `depth` on, each answer follows a copy of the PLU block `depth` before it (depth
    // 2: 1-4 before block 2's answer, 5-8 before block 3's). A PLU number delivered once makes
    // such a block no answer.
    for (const int32_t depth : {2, 3}) {
        SCOPED_TRACE(depth);
        test::SimScale fresh;
        UseFresh(fresh, 16);
        fresh.scale.faults.replayPrevious = true;
        fresh.scale.faults.replayDepth = depth;
        // PLU block b is reply 3 + b, so depth 2 starts at reply 5 (block 2) and depth 3 at reply
        // 6 (block 3), the first blocks that have one so far behind them.
        fresh.scale.faults.replayed = sim::ReplyWindow{PluBlock1Reply - 1 + depth, -1, 14};
        EXPECT_EQ(UploadPluData(link, settings, Sink()), 16);
        EXPECT_EQ(Numbers(delivered), OneTo(16)) << "each item number once";
        // 16 PLUs fill blocks 0 to 3, and block 4 ends the upload. Depth 2 thus puts copies before
        // blocks 2, 3 and 4, depth 3 before blocks 3 and 4.
        EXPECT_GE(fresh.scale.Injected().replayed, 2);
    }
}

TEST_F(PluUpload, AnotherSendersJunkDoesNotUseUpTheAttempt) {
    // The scale takes 300 ms; meanwhile junk comes every 20 ms from another host (under wine,
    // where every loopback reply comes from 127.0.0.1, from another port of the scale's host).
    Fill(4);
    // The interval must be longer than the scale's 300 ms, or requests would be repeated for that
    // reason alone. About 15 pieces of junk arrive before an answer, more than the six retries
    // could cover if each piece used one up.
    link.RetryInterval = 1000;
    link.SetRetryCount(6);
    sim.scale.faults.delayMs = 300;
    sim.scale.faults.junkEveryMs = 20;
    if (!test::SimulatorsNeedOwnPorts()) sim.scale.faults.junkFrom = ResolveHost(test::NextLoopbackAddress(), 0);
    EXPECT_EQ(UploadPluData(link, settings, Sink()), 4);
    EXPECT_EQ(Numbers(delivered), OneTo(4));
    EXPECT_EQ(sim.ReceivedCount(), 5u) << "three pages and two blocks, each asked for once";
}

}  // namespace
}  // namespace kalto
