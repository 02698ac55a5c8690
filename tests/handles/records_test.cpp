// The records of the handle API against the simulated scale: one shape for push and pull,
// units, code pages, and the checks that refuse a record before anything is sent.
#include <nlohmann/json.hpp>

#include "handle_support.hpp"

namespace kalto {
namespace {

using test::Collected;
using test::LastMessage;
using test::OpenScale;
using Json = nlohmann::json;

using HandleItems = OpenScale;

// The first record names its fields in the order a pull writes them, so its text can be compared
// whole. The second leaves out what may be left out and gives its price as a string, so a pull has
// to fill in the missing fields and turn "1.89" into a number.
constexpr const char* TwoItems = R"([
 {"LFCode":2001,"Name":"Gruyère AOP","Code":"2001","UnitPrice":28.9,"WeightUnit":4,"QtyUnit":2,"Tare":0.005,
  "PackageWeight":0.25,"PackageType":1,"Tolerance":3,"Deptment":2,"BarCode":21,"IsLock":true,"ShlefTime":-30,
  "Message1":513,"Message2":0,"MultiLabel":7,"Rebate":-5,"HotKey":0},
 {"LFCode":17,"Name":"Crème fraîche 30%","UnitPrice":"1.89"}
])";

TEST_F(HandleItems, PushedItemsComeBackInTheSameShape) {
    ASSERT_EQ(kaltoScaleItemsPush(scale, TwoItems), 2) << LastMessage(scale);
    // Items travel in clusters of four, so two items need one frame, while eight would need two.
    ASSERT_EQ(sim.ReceivedCount(), 1u) << "two items: one cluster";
    Collected pulled;
    ASSERT_EQ(kaltoScaleItemsPull(scale, &Collected::Take, &pulled), 2) << LastMessage(scale);
    ASSERT_EQ(pulled.json.size(), 2u);
    // The text is compared as a string, not as parsed JSON, so field order and number format are
    // checked too: 28.9 must not come back as 28.90 or 28.899999. Adding or moving a field in the
    // pulled record changes this literal.
    EXPECT_EQ(pulled.json[0],
              R"({"LFCode":2001,"Name":"Gruyère AOP","Code":"2001","UnitPrice":28.9,"WeightUnit":4,"QtyUnit":2,)"
              R"("Tare":0.005,"PackageWeight":0.25,"PackageType":1,"Tolerance":3,"Deptment":2,"BarCode":21,)"
              R"("IsLock":true,"ShlefTime":-30,"Message1":513,"Message2":0,"MultiLabel":7,"Rebate":-5,"HotKey":0})");
    // This record is checked field by field. The price went in as text and must come out as a JSON
    // number, and the Code that was never given comes back as an empty string rather than being
    // absent.
    const Json second = Json::parse(pulled.json[1]);
    EXPECT_EQ(second["Name"], "Crème fraîche 30%");
    EXPECT_EQ(second["UnitPrice"].get<double>(), 1.89);
    EXPECT_EQ(second["Code"], "");
    EXPECT_EQ(pulled.indexes, (std::vector<int32_t>{0, 1}));

    // What a pull wrote, a push takes back unchanged.
    const std::string again = "[" + pulled.json[0] + "," + pulled.json[1] + "]";
    // The memory is emptied first, so the second pull can return just what the second push wrote
    // and not leftovers of the first one.
    kaltoScaleItemsClear(scale);
    ASSERT_EQ(kaltoScaleItemsPush(scale, again.c_str()), 2) << LastMessage(scale);
    Collected twice;
    ASSERT_EQ(kaltoScaleItemsPull(scale, &Collected::Take, &twice), 2);
    EXPECT_EQ(twice.json, pulled.json);
}

// Each row pairs a JSON text with a piece of the message it must cause. As the piece is searched
// for inside the message, a row can pin down the record, the field and the reason without fixing
// the whole wording.
TEST_F(HandleItems, ItemsThatDoNotFitAreRefusedWithTheFieldAndNothingIsSent) {
    // Some rows sit right at a limit. The long name has 37 characters where 36 are allowed, and
    // 21.905 has one decimal too many for a price. Tare depends on WeightUnit: unit 4 takes three
    // decimals, so 0.0015 is refused, while unit 1 takes none, so even 0.5 is. The LFCode
    // 18446744073709551615 is the largest unsigned 64-bit number; read as a signed one it would
    // turn into -1, so the message has to show it in full.
    const struct {
        const char* json;
        const char* inMessage;
    } cases[] = {
        {"not json", "no JSON"},
        {R"({"LFCode":1})", "array"},
        {R"([1])", "record 1 is no JSON object"},
        {R"([{"Name":"x"}])", "item 1 (LFCode): required"},
        {R"([{"LFCode":1000000,"Name":"x"}])", "(LFCode): out of range"},
        {R"([{"LFCode":18446744073709551615,"Name":"x"}])", "(LFCode): out of range: 18446744073709551615"},
        {R"([{"LFCode":-1,"Name":"x"}])", "(LFCode): out of range: -1"},
        {R"([{"LFCode":"12","Name":"x","Deptment":"3x"}])", "(Deptment): not a whole number"},
        {R"([{"LFCode":1,"Name":""}])", "(Name): must not be empty"},
        {R"([{"LFCode":1,"Name":"0123456789012345678901234567890123456"}])", "(Name): longer than 36"},
        {R"([{"LFCode":1,"Name":"Żurek"}])", "cannot be stored in the scale's code page cp1252"},
        {R"([{"LFCode":1,"Name":"a\tb"}])", "control character"},
        {R"([{"LFCode":1,"Name":"x","UnitPrice":21.905}])", "(UnitPrice): more than 2 decimals"},
        {R"([{"LFCode":1,"Name":"x","UnitPrice":"2,49"}])", "(UnitPrice): not a number"},
        {R"([{"LFCode":1,"Name":"x","UnitPrice":1000000}])", "(UnitPrice): out of range"},
        {R"([{"LFCode":1,"Name":"x","WeightUnit":4,"Tare":0.0015}])", "(Tare): more than 3 decimals"},
        {R"([{"LFCode":1,"Name":"x","WeightUnit":1,"Tare":0.5}])", "(Tare): more than 0 decimals"},
        {R"([{"LFCode":1,"Name":"x","WeightUnit":13}])", "(WeightUnit): out of range"},
        {R"([{"LFCode":1,"Name":"x","Code":"0012"}])", "(Code): a leading zero"},
        {R"([{"LFCode":1,"Name":"x","Code":"12a"}])", "(Code): only digits"},
        {R"([{"LFCode":1,"Name":"x","Message2":3}])", "(Message2): out of range"},
        {R"([{"LFCode":1,"Name":"x","Price":3}])", "unknown field \"Price\""},
        {R"([{"LFCode":1,"Name":"x","Account":3}])", "(Account): out of range"},
        {R"([{"LFCode":1,"Name":"x","IsLock":2}])", "(IsLock): not true or false"},
        {R"([{"LFCode":1,"Name":"x","Deptment":1.5}])", "(Deptment): not a whole number"},
        {R"([{"LFCode":5,"Name":"a"},{"LFCode":5,"Name":"b"}])", "items 1 and 2 have the same LFCode 5"},
    };
    for (const auto& c : cases) {
        // The loop goes on after a failed row, and the JSON printed with the failure tells which
        // row it was.
        EXPECT_EQ(kaltoScaleItemsPush(scale, c.json), KALTO_ERR_BAD_ARGUMENT) << c.json;
        EXPECT_NE(LastMessage(scale).find(c.inMessage), std::string::npos) << c.json << ": " << LastMessage(scale);
    }
    EXPECT_EQ(kaltoScaleItemsPush(scale, nullptr), KALTO_ERR_BAD_ARGUMENT);
    // Counted once after the loop: a single frame sent by any of the rows, or by the null pointer
    // above, would show up here.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST_F(HandleItems, EveryPushRefusesValuesNestedTooDeepAndKeysGivenTwice) {
    using Push = int32_t(KALTO_CALL*)(KaltoScale*, const char*);
    // A hundred thousand levels is far past the limit of 64. A reader that calls itself once per
    // level would risk running out of stack here, so the limit has to act during reading, not on
    // the finished value.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepest = std::string(62, '[') + std::string(62, ']');  // 64 with the array and the record
    // The five push functions share one signature, so one loop can put the same three records to
    // each: one nested too deep, one with a key given twice, and one exactly at the depth limit. A
    // new push function needs just another row.
    const struct {
        Push push;
        std::string deepRecord, twiceRecord, deepestRecord;
    } cases[] = {
        {&kaltoScaleItemsPush, R"({"LFCode":1,"Name":)" + deep + "}", R"({"LFCode":1,"Name":"a","Name":"b"})",
         R"({"LFCode":1,"Name":)" + deepest + "}"},
        {&kaltoScaleHotkeysPush, R"({"Key":1,"PLU":)" + deep + "}", R"({"Key":1,"PLU":2,"PLU":3})",
         R"({"Key":1,"PLU":)" + deepest + "}"},
        {&kaltoScaleMessagesPush, R"({"Number":1,"MsgText":)" + deep + "}", R"({"Number":1,"MsgText":"a","MsgText":"b"})",
         R"({"Number":1,"MsgText":)" + deepest + "}"},
        {&kaltoScaleNutritionTablePush, R"({"Number":1,"Name":)" + deep + "}", R"({"Number":1,"Number":2})",
         R"({"Number":1,"Name":)" + deepest + "}"},
        {&kaltoScaleNutritionPush, R"({"LFCode":1,"value":)" + deep + "}", R"({"LFCode":1,"LFCode":2})",
         R"({"LFCode":1,"value":)" + deepest + "}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.push(scale, ("[" + c.deepRecord + "]").c_str()), KALTO_ERR_BAD_ARGUMENT);
        EXPECT_NE(LastMessage(scale).find("deeper than 64 levels"), std::string::npos) << LastMessage(scale);
        // The empty first record lacks its required fields, yet the message has to be about record
        // 2. So repeated keys are found while the text is read, before the fields of any record
        // are checked. The line break between the records must not upset the numbering either.
        EXPECT_EQ(c.push(scale, ("[{},\n " + c.twiceRecord + "]").c_str()), KALTO_ERR_BAD_ARGUMENT) << c.twiceRecord;
        EXPECT_NE(LastMessage(scale).find("record 2: field"), std::string::npos) << LastMessage(scale);
        EXPECT_NE(LastMessage(scale).find("given twice"), std::string::npos) << LastMessage(scale);
        // Within the depth the record is read as ever, and refused for its field's kind.
        EXPECT_EQ(c.push(scale, ("[" + c.deepestRecord + "]").c_str()), KALTO_ERR_BAD_ARGUMENT);
        // This pins the limit from the other side: 64 levels are still read, and the refusal that
        // follows must have another reason than depth.
        EXPECT_EQ(LastMessage(scale).find("deeper than"), std::string::npos) << LastMessage(scale);
    }
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST(HandleCodePages, Utf8NamesRoundTripThroughLatin1AndCp1252Scales) {
    // The same character may fit one code page and not the other. The euro sign is byte 0x80 in
    // cp1252 and has no place in latin1, whereas U+0085 is byte 0x85 in latin1. In the rows that
    // do not fit, byte0 is not looked at. The last row gives no options and so tests the default
    // page.
    const struct {
        const char* options;
        const char* name;
        uint8_t byte0;  // the first byte the scale stores
        bool fits;
    } cases[] = {
        {"codepage=latin1", "Äpfel", 0xC4, true},
        {"codepage=cp1252", "Äpfel", 0xC4, true},
        {"codepage=cp1252", "€ Brot", 0x80, true},
        {"codepage=latin1", "€ Brot", 0, false},
        {"codepage=cp1252", "Œufs", 0x8C, true},
        {"codepage=latin1", "\u0085x", 0x85, true},
        {"", "Żurek", 0, false},
    };
    for (const auto& c : cases) {
        // Each row gets a new simulator and a new handle, since the code page is chosen at opening
        // and the check below expects exactly one stored record.
        test::SimScale sim;
        KaltoScale* h = nullptr;
        ASSERT_EQ(kaltoScaleOpen(test::UdpTarget(sim).c_str(), c.options, &h), KALTO_OK);
        const std::string push = R"([{"LFCode":9,"Name":")" + std::string(c.name) + R"("}])";
        // A name that does not fit ends the row here, so the handle has to be closed on this path
        // as well as at the end of the loop.
        if (!c.fits) {
            EXPECT_EQ(kaltoScaleItemsPush(h, push.c_str()), KALTO_ERR_BAD_ARGUMENT) << c.options << " " << c.name;
            kaltoScaleClose(h);
            continue;
        }
        ASSERT_EQ(kaltoScaleItemsPush(h, push.c_str()), 1) << LastMessage(h);
        {
            // The lock is held just for this look into the simulator's memory and is given up at
            // the end of the block, before the pull talks to the scale again.
            auto lock = sim.scale.Lock();
            ASSERT_EQ(sim.scale.memory.plus.Records().size(), 1u);
            // A record starts with its name, so byte 0 is the first character as stored. A name
            // kept in UTF-8 would show 0xC3 for Ä instead of 0xC4, a mistake that a round trip
            // alone could hide.
            EXPECT_EQ(sim.scale.memory.plus.Records()[0][0], c.byte0) << c.options << " " << c.name;
        }
        Collected pulled;
        ASSERT_EQ(kaltoScaleItemsPull(h, &Collected::Take, &pulled), 1);
        EXPECT_EQ(Json::parse(pulled.json[0])["Name"], c.name) << c.options;
        kaltoScaleClose(h);
    }
}

using HandleOtherRecords = OpenScale;

TEST_F(HandleOtherRecords, HotkeysAndMessagesRoundTrip) {
    // The push counts three keys, because setting key 3 to PLU 0 is a record like the others. Keys
    // 1 and 3 share the first page and key 86 lies on the second, hence two frames for three
    // records.
    EXPECT_EQ(kaltoScaleHotkeysPush(scale, R"([{"Key":1,"PLU":1001},{"Key":86,"PLU":7},{"Key":3,"PLU":0}])"), 3)
        << LastMessage(scale);
    EXPECT_EQ(sim.ReceivedCount(), 2u) << "pages 1 and 2";
    Collected keys;
    ASSERT_EQ(kaltoScaleHotkeysPull(scale, &Collected::Take, &keys), 2) << LastMessage(scale);
    // A key with PLU 0 counts as unassigned and is left out of the pull. The total handed to the
    // callback leaves it out as well: both calls are told 2, not 3.
    EXPECT_EQ(keys.json, (std::vector<std::string>{R"({"Key":1,"PLU":1001})", R"({"Key":86,"PLU":7})"}));
    EXPECT_EQ(keys.totals, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(kaltoScaleHotkeysPush(scale, R"([{"Key":253,"PLU":1}])"), KALTO_ERR_BAD_ARGUMENT);
    // Two records for one key are refused rather than letting the later one win.
    EXPECT_EQ(kaltoScaleHotkeysPush(scale, R"([{"Key":2,"PLU":1},{"Key":2,"PLU":3}])"), KALTO_ERR_BAD_ARGUMENT);

    // Inside the raw string, \n is the JSON escape for a line feed. The pull gives it back as
    // \r\n, so message text with line breaks does not return letter for letter. A lone \r is
    // refused further down, as is a text of 247 characters.
    ASSERT_EQ(kaltoScaleMessagesPush(scale, R"([{"Number":1,"MsgText":"Frisch\nvom Markt"},{"Number":3,"MsgText":"Käse"}])"), 2)
        << LastMessage(scale);
    Collected messages;
    ASSERT_EQ(kaltoScaleMessagesPull(scale, &Collected::Take, &messages), 2) << LastMessage(scale);
    // Number 2 was never pushed, and the gap yields no record: the pull returns the two messages
    // that exist under their own numbers.
    EXPECT_EQ(messages.json, (std::vector<std::string>{R"({"Number":1,"MsgText":"Frisch\r\nvom Markt"})",
                                                       R"({"Number":3,"MsgText":"Käse"})"}));
    EXPECT_EQ(kaltoScaleMessagesPush(scale, R"([{"Number":1,"MsgText":"a\rb"}])"), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleMessagesPush(scale, (R"([{"Number":1,"MsgText":")" + std::string(247, 'x') + "\"}]").c_str()),
              KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleMessagesClear(scale), KALTO_OK);
    EXPECT_EQ(kaltoScaleMessagesPull(scale, &Collected::Take, &messages), 0);
}

TEST_F(HandleOtherRecords, MessagesOfAScaleThatShowsNoWeight) {
    ASSERT_EQ(kaltoScaleMessagesPush(scale, R"([{"Number":5,"MsgText":"Heute frisch"}])"), 1) << LastMessage(scale);
    // The weight mark changes after the push, and the message must still be read: pulling messages
    // may not depend on the scale showing a weight.
    sim.scale.memory.weight.mark = "";
    Collected messages;
    ASSERT_EQ(kaltoScaleMessagesPull(scale, &Collected::Take, &messages), 1) << LastMessage(scale);
    EXPECT_EQ(messages.json, (std::vector<std::string>{R"({"Number":5,"MsgText":"Heute frisch"})"}));
}

TEST_F(HandleOtherRecords, NutritionValuesGoOutAsExactStepsOfTheLastTable) {
    // The units that allow decimals come from the last table pushed on this handle. Before there
    // is one, 1.5 cannot be turned into steps and is refused.
    ASSERT_EQ(kaltoScaleNutritionPush(scale, R"([{"LFCode":5,"value":[1.5]}])"), KALTO_ERR_BAD_ARGUMENT)
        << "no table yet: whole numbers only";
    ASSERT_EQ(kaltoScaleNutritionTablePush(scale, R"([{"Name":"Energie","iUnit":0},{"Name":"Fett","iUnit":4}])"), 2)
        << LastMessage(scale);
    // The table push sent frames too; they are dropped here so that the count below covers the
    // nutrition push alone.
    sim.scale.ClearReceived();
    ASSERT_EQ(kaltoScaleNutritionPush(scale, R"([{"LFCode":5,"GroupTitle":"Nährwerte","isPrint":[true,false],)"
                                             R"("percent":[0.29,12.5],"value":[250,0.29]}])"),
              1)
        << LastMessage(scale);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 1u);
    const auto& f = frames[0].bytes;
    constexpr std::size_t P = 3;  // payload offset in the frame
    // Reads a 16-bit number from the payload, low byte first.
    auto word = [&](std::size_t at) { return f[P + at] | (f[P + at + 1] << 8); };
    // A percent goes out in hundredths, with the top bit telling that it is printed: 0.29 becomes
    // 29 plus 0x8000, and 12.5 with isPrint false becomes plain 1250. As a double, 0.29 times 100
    // is slightly less than 29, so cutting off the decimals instead of working exactly would send
    // 28.
    EXPECT_EQ(word(16), 0x8000 + 29) << "percent 0.29 printed";
    EXPECT_EQ(word(18), 1250);
    // Values are matched to the table by position. The first uses unit 0, so 250 stays 250; the
    // second uses unit 4 with steps of 0.01, so 0.29 becomes 29. The 0.291 refused below would be
    // 29.1 steps, which is no whole number.
    EXPECT_EQ(word(40), 250);
    EXPECT_EQ(word(42), 29) << "0.29 in unit 4: 29 steps";
    EXPECT_EQ(f[P + 4], 'N');
    EXPECT_EQ(f[P + 5], 0xE4) << "the title in the code page";
    EXPECT_EQ(kaltoScaleNutritionPush(scale, R"([{"LFCode":5,"value":[1,0.291]}])"), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleNutritionClear(scale), KALTO_OK);
}

TEST_F(HandleOtherRecords, SalesInTheirShapeAndClosingOnlyAfterEveryRecord) {
    {
        auto lock = sim.scale.Lock();
        for (int i = 0; i < 3; ++i) {
            sim::SimSale s;
            s.pluCode = 100 + i;
            // The escape ends before the s because s is no hex digit. A name with a letter from a
            // to f after the escape would need the literal split in two.
            s.name = "K\xe4se";  // the scale's own byte for ä
            // Prices are held in hundredths and the weight in thousandths: 2890 is 28.9, 1500 is
            // 1.5, and 1.5 times 28.9 gives the total of 43.35 that the JSON below must show.
            s.unitPriceSteps = 2890;
            s.totalPriceSteps = 4335;
            s.weightSteps = 1500;
            s.saleTime = {2024, 3, 15, 9, 41};
            sim.scale.memory.sales.Add(s);
        }
    }
    Collected sales;
    // The callback asks to stop at the second record, so the pull returns 2, although each call is
    // still told the full total of 3.
    sales.stopAfter = 2;
    EXPECT_EQ(kaltoScaleSalesPull(scale, 1, &Collected::Take, &sales), 2) << LastMessage(scale);
    EXPECT_EQ(sim.scale.memory.sales.closings, 0) << "a stopped pull never closes";
    EXPECT_EQ(sales.totals, (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(sales.json[0], R"({"LFCode":100,"Name":"Käse","SaleTime":"2024-03-15 09:41","Quantity":1,"Weight":1.5,)"
                             R"("WeightUnit":4,"UnitPrice":28.9,"TotalPrice":43.35,"Rebate":0,"Clerk":0,"UserID":0,)"
                             R"("OnlineTime":"2024-01-01 12:00"})");
    Collected all;
    // All three sales arrive again, the two already delivered included, since the stopped pull
    // removed nothing from the scale.
    EXPECT_EQ(kaltoScaleSalesPull(scale, 1, &Collected::Take, &all), 3) << LastMessage(scale);
    auto lock = sim.scale.Lock();
    // At least once: a closing whose acknowledgement came after the interval is sent again.
    EXPECT_GE(sim.scale.memory.sales.closings, 1);
    EXPECT_TRUE(sim.scale.memory.sales.records.empty());
}

TEST_F(HandleOtherRecords, SalesCountAsksTheCountAloneAndClosesNothing) {
    EXPECT_EQ(kaltoScaleSalesCount(scale), 0) << LastMessage(scale);
    {
        auto lock = sim.scale.Lock();
        for (int i = 0; i < 3; ++i) {
            sim::SimSale s;
            s.pluCode = 100 + i;
            sim.scale.memory.sales.Add(s);
        }
    }
    sim.scale.ClearReceived();
    EXPECT_EQ(kaltoScaleSalesCount(scale), 3) << LastMessage(scale);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 1u) << "the count request only";
    EXPECT_EQ(frames[0].Command(), 14);
    {
        auto lock = sim.scale.Lock();
        EXPECT_EQ(sim.scale.memory.sales.closings, 0);
        EXPECT_EQ(sim.scale.memory.sales.records.size(), 3u);
        // From here on the scale stays silent, so the next count has to report the missing answer
        // and not repeat the 3 it got before.
        sim.scale.faults.silent = true;
    }
    EXPECT_EQ(kaltoScaleSalesCount(scale), KALTO_ERR_NO_ANSWER);
    EXPECT_EQ(kaltoScaleSalesCount(nullptr), KALTO_ERR_BAD_ARGUMENT);
    // The scale answers again before the test body ends, so later calls on the handle do not wait
    // in vain.
    sim.scale.faults.silent = false;
}

TEST_F(HandleItems, AFullItemMemoryAnswersMemoryFullAndHowFarThePushGot) {
    {
        auto lock = sim.scale.Lock();
        sim::PluStore::WireRecord filler{};
        filler.fill(0);
        filler[0] = 'x';
        // Leaves exactly four places free: the loop stops once i + 4 reaches Capacity. Of the
        // eight items pushed next, the first cluster of four fits and the second does not, which
        // is where the 4 written records come from.
        for (std::size_t i = 0; i + 4 < sim::PluStore::Capacity; ++i) sim.scale.memory.plus.Append(filler);
    }
    std::string eight = "[";
    for (int i = 1; i <= 8; ++i)
        eight += (i > 1 ? "," : "") + std::string(R"({"LFCode":)") + std::to_string(900000 + i) + R"(,"Name":"n"})";
    eight += "]";
    EXPECT_EQ(kaltoScaleItemsPush(scale, eight.c_str()), KALTO_ERR_MEMORY_FULL) << LastMessage(scale);
    EXPECT_NE(LastMessage(scale).find("item memory is full"), std::string::npos) << LastMessage(scale);
    EXPECT_EQ(kaltoScaleRecordsWritten(scale), 4) << "the first cluster fitted";
    // A push that ends well wrote all; a refused one nothing.
    kaltoScaleItemsClear(scale);
    EXPECT_EQ(kaltoScaleItemsPush(scale, eight.c_str()), 8);
    EXPECT_EQ(kaltoScaleRecordsWritten(scale), 8);
    // The record lacks its Name and is refused. The count must fall from 8 to 0, because it
    // belongs to the latest push and does not add up over several.
    EXPECT_EQ(kaltoScaleItemsPush(scale, R"([{"LFCode":1}])"), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleRecordsWritten(scale), 0);
    EXPECT_EQ(kaltoScaleRecordsWritten(nullptr), KALTO_ERR_BAD_ARGUMENT);
}

TEST_F(HandleOtherRecords, WeightStableUnstableAndNoMark) {
    // Both start at -1, a value the call should not deliver here, so the checks below show that
    // the outputs were really written.
    double w = -1;
    int32_t stable = -1;
    sim.scale.memory.weight.SetWeight(1.234);
    ASSERT_EQ(kaltoScaleWeight(scale, &w, &stable), KALTO_OK) << LastMessage(scale);
    EXPECT_DOUBLE_EQ(w, 1.234);
    EXPECT_EQ(stable, 1);
    sim.scale.memory.weight.SetUnstable();
    ASSERT_EQ(kaltoScaleWeight(scale, &w, &stable), KALTO_OK);
    EXPECT_EQ(stable, 0);
    // A block without the weight mark answers the request: it shows no weight, asked once.
    sim.scale.memory.weight.mark = "nope";
    sim.scale.ClearReceived();
    // The 7 must not survive: with no weight to show, the call sets the output to 0 beside its
    // error code, so a host cannot take an old weight for a new one. The null pointer for the
    // stable flag is allowed, the one for the weight is not.
    w = 7;
    EXPECT_EQ(kaltoScaleWeight(scale, &w, nullptr), KALTO_ERR_NO_DATA) << LastMessage(scale);
    EXPECT_EQ(w, 0.0);
    EXPECT_EQ(sim.ReceivedCount(), 1u);
    EXPECT_EQ(kaltoScaleWeight(scale, nullptr, nullptr), KALTO_ERR_BAD_ARGUMENT);
}

TEST_F(HandleOtherRecords, RawFrames) {
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(kaltoScaleRawSend(scale, 11, 0, data, 3), KALTO_OK) << LastMessage(scale);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 1u);
    // The payload starts at byte 3 of the frame, so bytes 3 and 5 hold the first and the last of
    // the three data bytes.
    EXPECT_EQ(frames[0].bytes[3], 1);
    EXPECT_EQ(frames[0].bytes[5], 3);
    uint8_t reply[8] = {};
    sim.scale.memory.defaultBlock[0] = 0x42;
    const uint8_t select[3] = {0, 0, 0x55};
    // The return value is the length of the scale's whole answer, 256 bytes, not the 8 the buffer
    // can take. A caller must not use it as the number of bytes in its own buffer.
    EXPECT_EQ(kaltoScaleRawRequest(scale, 14, 3, select, 3, reply, sizeof reply), 256) << LastMessage(scale);
    EXPECT_EQ(reply[0], 0x42);
    // Each refused call goes just past a limit: the command must fit one byte, the argument 16
    // bits, and the data 256 bytes. The call with length 257 passes an array of three bytes, so
    // the length has to be checked before the data is read.
    EXPECT_EQ(kaltoScaleRawSend(scale, 256, 0, data, 3), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleRawSend(scale, 11, 65536, data, 3), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleRawSend(scale, 11, 0, nullptr, 3), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleRawSend(scale, 11, 0, data, 257), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleRawRequest(scale, 14, 3, data, 3, nullptr, 8), KALTO_ERR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace kalto
