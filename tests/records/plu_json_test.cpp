// PLUs from JSON, as the simulated scale receives them.
#include "plu_sim_link.hpp"
#include "records/plu_json.hpp"

namespace kalto {
namespace {

using test::Bytes;
using test::Slice;

// Hands JSON text to TransferPluByJson and compares the bytes that reach the simulated scale.
// Objects of the array become 64-byte records, four to a cluster, and places without an object go
// out as the record built here: 36 spaces for the name, then zeros. The fixture clears the
// received frames before a transfer, so the clusters it answers belong to that text alone. Cases
// then look at one field's bytes, at the order of the clusters, or at the absence of frames.
std::vector<uint8_t> ZeroRecord() {
    std::vector<uint8_t> r(64, 0);
    std::fill_n(r.begin(), 36, 0x20);
    return r;
}

struct PluJson : test::PluSimLink {
    // Sends the text and answers the payloads of the clusters the scale received.
    std::vector<std::vector<uint8_t>> Send(const char* json, int32_t expected = 0) {
        sim.scale.ClearReceived();
        EXPECT_EQ(TransferPluByJson(link, settings, json), expected) << json;
        std::vector<std::vector<uint8_t>> clusters;
        const auto frames = sim.Received();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].Command(), 11);
            EXPECT_EQ(frames[i].Argument(), 0);
            clusters.push_back(PayloadOf(i));
        }
        return clusters;
    }
    // Record 0 of the one cluster sent.
    std::vector<uint8_t> First(const char* json) {
        const auto clusters = Send(json);
        // A failed expectation does not end the function, so with no cluster 64 zero bytes are
        // answered instead of indexing an empty vector.
        EXPECT_EQ(clusters.size(), 1u) << json;
        return clusters.empty() ? std::vector<uint8_t>(64) : Slice(clusters[0], 0, 64);
    }
};

TEST_F(PluJson, EmptyArraySendsFourZeroRecords) {
    const auto clusters = Send("[]");
    ASSERT_EQ(clusters.size(), 1u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Slice(clusters[0], 64 * i, 64), ZeroRecord()) << i;
}

TEST_F(PluJson, MemberConversions) {
    struct Case {
        const char* json;
        std::size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Numbers become whole before they are scaled, halves going to the even side: price 12.5 gives
    // 12 and 13.5 gives 14; tare 0.5 is already 0 when unit 4 multiplies by 1000, while tare 2
    // becomes 2000. One-byte fields keep the low byte: bar code 261 - 256 = 5.
    const Case cases[] = {
        {R"([{"LFCode": 5}])", 0,
         [] {
             auto r = ZeroRecord();
             // The whole record is compared here, so the PLU number must leave the other bytes as
             // they are.
             r[38] = 0x05;
             return r;
         }()},
        {R"([{"UnitPrice": 1250}])", 43, Bytes({0, 0, 0x12, 0x50})},
        {R"([{"UnitPrice": 12.5}])", 43, Bytes({0, 0, 0, 0x12})},
        {R"([{"UnitPrice": 13.5}])", 43, Bytes({0, 0, 0, 0x14})},
        {R"([{"Tare": 2, "WeightUnit": 4}])", 56, Bytes({0x00, 0x20, 0x00})},
        {R"([{"Tare": 0.5, "WeightUnit": 4}])", 56, Bytes({0, 0, 0})},
        {R"([{"LFCode": "123"}])", 36, Bytes({0x00, 0x01, 0x23})},
        {R"([{"lfcode": 123}])", 36, Bytes({0, 0, 0})},
        {R"([{"LFCode": true}])", 36, Bytes({0, 0, 1})},
        {R"([{"Name": 12345}])", 0,
         [] {
             auto r = ZeroRecord();
             std::copy_n("12345", 5, r.begin());
             return std::vector<uint8_t>(r.begin(), r.begin() + 36);
         }()},
        {R"([{"Name": "APPLE", "Code": "6901234567892"}])", 0,
         [] {
             auto r = ZeroRecord();
             std::copy_n("APPLE", 5, r.begin());
             // Five bytes take ten digits, so the last three of these 13 are dropped.
             const uint8_t code[] = {0x69, 0x01, 0x23, 0x45, 0x67};
             std::copy_n(code, 5, r.begin() + 59);
             return r;
         }()},
        {R"([{"Code": 42}])", 59, Bytes({0, 0, 0, 0, 0x42})},
        {R"([{"PackageWeight": 3, "WeightUnit": 4}])", 52, Bytes({0, 0, 0})},
        {R"([{"Deptment": 12, "BarCode": 261}])", 41, Bytes({0x12, 0x05})},
        {R"([{"ShlefTime": -5, "Message1": 300}])", 48, Bytes({0x05, 0x80, 0x2C, 0x01})},
        {R"([{"PackageType": 2, "Tolerance": 3}])", 55, Bytes({0x83})},
        {R"([{"MultiLabel": 510, "Rebate": -2}])", 39, Bytes({0xFE, 0xFE})},
        {R"([{"Name": "Caf\u00e9"}])", 0, Bytes({'C', 'a', 'f', 0xE9, ' '})},
        {R"([{"Name": null, "Code": false}])", 0, Slice(ZeroRecord(), 0, 36)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Slice(First(c.json), c.offset, c.bytes.size()), c.bytes) << c.json;
    }
}

TEST_F(PluJson, SecondMessageWithTheSetting) {
    settings.useMessage2 = true;
    // With the setting on, bytes 50 and 51 hold one message each, cut to 8 bits: 300 - 256 = 44
    // (0x2C) and 263 - 256 = 7.
    EXPECT_EQ(Slice(First(R"([{"Message1": 300, "Message2": 263}])"), 50, 2), Bytes({0x2C, 0x07}));
}

TEST_F(PluJson, LongTextsAreCutTo35Bytes) {
    const std::string name(40, 'N');
    const std::string json = R"([{"Name": ")" + name + R"(", "Code": "12345678901234567890123456789012345678"}])";
    const auto record = First(json.c_str());
    // The name field has 36 bytes, but a long name fills 35 and the last one stays a space.
    EXPECT_EQ(Slice(record, 0, 36), [] {
        std::vector<uint8_t> v(35, 'N');
        v.push_back(0x20);
        return v;
    }());
    EXPECT_EQ(Slice(record, 59, 5), Bytes({0x12, 0x34, 0x56, 0x78, 0x90}));
}

TEST_F(PluJson, SixPlusGoInTwoClustersInOrder) {
    const auto clusters = Send(R"([{"LFCode":1},{"LFCode":2},{"LFCode":3},{"LFCode":4},{"LFCode":5},{"LFCode":6}])");
    ASSERT_EQ(clusters.size(), 2u);
    // Records are 64 bytes apart, and byte 38 of a record holds the last two digits of its PLU
    // number.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(clusters[0][64 * i + 38], i + 1) << i;
    EXPECT_EQ(clusters[1][38], 5);
    EXPECT_EQ(clusters[1][64 + 38], 6);
    EXPECT_EQ(Slice(clusters[1], 128, 64), ZeroRecord());
    EXPECT_EQ(Slice(clusters[1], 192, 64), ZeroRecord());
    EXPECT_EQ(Send(R"([{"LFCode":1},{"LFCode":2},{"LFCode":3},{"LFCode":4}])").size(), 1u) << "four fit one cluster";
}

TEST_F(PluJson, UnacknowledgedClusterStopsTheRest) {
    int clusters = 0;
    sim.scale.On(11, 0, [&clusters](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
        // Refuses the second cluster; an empty optional leaves the reply to the simulator.
        return ++clusters == 2 ? std::optional(sim::Reply::Refusal()) : std::nullopt;
    });
    // Nine objects make clusters of 4, 4 and 1. The empty objects fill places, so that 5 and 9
    // open the second and third cluster.
    const auto sent = Send(R"([{"LFCode":1},{},{},{},{"LFCode":5},{},{},{},{"LFCode":9}])", -1);
    EXPECT_EQ(sent.size(), 2u) << "the third cluster is not sent";
}

TEST_F(PluJson, RefusedInputSendsNothing) {
    // One bad element rejects the whole array: the valid object before the 7 is not sent either.
    // 1e999 lies outside the range of a double.
    for (const char* json :
         {"", "[", "{\"LFCode\": 1}", "[1, 2]", "[{\"LFCode\": 1}, 7]", "[{\"LFCode\": 1e999}]", "null", "\"text\""}) {
        EXPECT_TRUE(Send(json, -1).empty()) << json;
    }
    sim.scale.ClearReceived();
    EXPECT_EQ(TransferPluByJson(link, settings, nullptr), -1);
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

}  // namespace
}  // namespace kalto
