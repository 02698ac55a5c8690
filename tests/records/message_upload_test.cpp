// Reading the scale's messages back: status, presence blocks, records and continuation frames.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "records/message_download.hpp"
#include "records/message_upload.hpp"
#include "records/message_sim_link.hpp"
#include "support/fake_channel.hpp"

namespace kalto {
namespace {

using Request = std::pair<int, int>;  // command, argument

// Holds copies of what the sink was given, so it can be read after the upload. The default
// comparison lets a test check number, text, JSON and order in one step.
struct Got {
    int32_t number;
    std::string text;
    std::string json;
    bool operator==(const Got&) const = default;
};

// A text of n letters that never holds a zero or a blank.
std::string Letters(std::size_t n, char first = 'a') {
    std::string text(n, ' ');
    // The letters repeat every 26 places, and neither 250 nor 256, the sizes of the pieces, is a
    // multiple of 26, so a lost or repeated piece changes the text. Blanks are avoided because an
    // upload trims them from the ends.
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(first + i % 26);
    return text;
}

// The presence table belongs to the fixture and outlives a single upload, so a test can see what a
// failed one leaves in it; tests that need a clean start reset it themselves.
struct MessageUpload : test::MessageSimLink {
    MessagePresenceTable presence;
    std::vector<Got> got;
    sim::MessageStore& store() { return sim.scale.memory.messages; }

    // Clears the collected messages and the recorded frames first, so that both describe this
    // upload alone. Handlers, faults and the presence table stay as they are.
    int32_t Upload() {
        got.clear();
        sim.scale.ClearReceived();
        return UploadMessages(link, presence, [&](const UploadedMessage& m) {
            got.push_back(Got{m.number, std::string(m.text), m.json});
        });
    }
    // In order of arrival, with every retry as an entry of its own, so comparing the list also
    // checks the order of steps and the number of attempts.
    std::vector<Request> Requests() {
        std::vector<Request> out;
        for (const auto& f : sim.Received()) out.emplace_back(f.Command(), f.Argument());
        return out;
    }
    std::vector<Request> RequestsOf(int command) {
        std::vector<Request> out;
        for (const Request& r : Requests()) {
            if (r.first == command) out.push_back(r);
        }
        return out;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const Got& g : got) out.push_back(g.text);
        return out;
    }
    // Answers this command with the given payload, whatever the scale holds.
    void Answer(uint8_t command, int32_t argument, std::vector<uint8_t> payload) {
        // The payload is captured by value because the handler runs long after this call has
        // returned.
        sim.scale.On(command, argument,
                     [payload](sim::ScaleSim&, const sim::Request& r) { return sim::Reply::WithPayload(r, payload); });
    }
};

TEST_F(MessageUpload, AStatusBlockThatShowsNoWeightStillGivesTheCapacity) {
    // The weight mark says whether the block shows a weight; it is no part of the capacity.
    const char* noWeight[] = {"", "    ", "{Vol", "\xff\xff\xff\xff"};
    for (const char* mark : noWeight) {
        // Bits left by the previous case could otherwise let the message be found without its
        // block being read.
        presence = {};
        store().Clear();
        sim.scale.memory.weight.mark = mark;
        sim.scale.memory.status.capacityMarked = true;
        // One more than the 2048 bits of a presence block, so a second block is needed. Falling
        // back to 1792, the capacity used when none is marked, would ask for one block and never
        // reach index 2048.
        sim.scale.memory.status.messageCapacity = 2049;
        ASSERT_TRUE(store().PutShort(2048, "beyond the first block"));
        EXPECT_EQ(Upload(), 1) << '"' << mark << '"';
        EXPECT_EQ(Texts(), (std::vector<std::string>{"beyond the first block"}));
        EXPECT_EQ(Requests(), (std::vector<Request>{{14, 3}, {14, 17}, {120, 0}, {120, 1}, {114, 2048}}))
            << "the status block asked once";
    }
}

TEST_F(MessageUpload, CapacityDecidesThePresenceBlocksAndTheIndexesExamined) {
    struct Case {
        bool marked;
        int32_t announced;
        int blocks;
        int32_t capacity;  // indexes examined
    };
    // A block covers 2048 indexes and the count is rounded up: 4660 needs three and 2049 needs
    // two. An unmarked capacity is ignored, so 5000 becomes 1792, and 30000 is cut to the table's
    // 20480, which is ten blocks.
    const Case cases[] = {
        {false, 5000, 1, 1792}, {true, 0x1234, 3, 4660}, {true, 2048, 1, 2048},
        {true, 2049, 2, 2049},  {true, 0, 0, 0},         {true, 30000, 10, 20480},  // bounded to the table
    };
    for (const Case& c : cases) {
        presence = {};
        store().Clear();
        sim.scale.memory.status.capacityMarked = c.marked;
        sim.scale.memory.status.messageCapacity = c.announced;
        if (c.capacity > 0) ASSERT_TRUE(store().PutShort(c.capacity - 1, "last one examined"));
        // Capacity 4660 ends inside its third block, so the bit for index 4660 arrives with the
        // others and must still be ignored. At 20480 the table is full and there is no index
        // beyond it.
        if (c.capacity < 20480) ASSERT_TRUE(store().PutShort(c.capacity, "first one beyond"));
        const int32_t expectedCount = c.capacity > 0 ? 1 : 0;
        EXPECT_EQ(Upload(), expectedCount) << c.announced;

        std::vector<Request> expected{{14, 3}, {14, 17}};
        for (int b = 0; b < c.blocks; ++b) expected.emplace_back(120, b);
        // Record requests use the index from 0, while the number handed over is one higher; for
        // the last index examined it equals the capacity.
        if (c.capacity > 0) expected.emplace_back(114, c.capacity - 1);
        EXPECT_EQ(Requests(), expected) << c.announced;
        if (c.capacity > 0) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].number, c.capacity);
        }
        const auto frames = sim.Received();
        ASSERT_GE(frames.size(), 2u);
        std::vector<uint8_t> status(PayloadSize, 0);
        status[0] = 0xFF;
        status[1] = 0x0F;
        EXPECT_EQ(PayloadOf(frames[0]), status) << "status request payload";
        // Frames 0 and 1 are the two status requests. The block number travels twice, as the
        // argument and in the first payload byte, which is byte 3 of the frame.
        for (int b = 0; b < c.blocks; ++b) EXPECT_EQ(frames[2 + b].bytes[3], b) << "block number in byte 0";
        // The presence exchanges run on an interval of their own, and the link's must be back
        // afterwards.
        EXPECT_EQ(link.RetryInterval, Interval);
    }
}

TEST_F(MessageUpload, PresenceBitsAreMostSignificantFirst) {
    struct Case {
        uint8_t firstByte;
        std::vector<Request> records;
    };
    const Case cases[] = {
        {0x80, {{114, 0}}},
        {0x01, {{114, 7}}},
        {0x81, {{114, 0}, {114, 7}}},
        {0x00, {}},
    };
    // All eight messages exist, so only the forged block below decides which of them are asked
    // for.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(store().PutShort(i, "m" + std::to_string(i)));
    for (const Case& c : cases) {
        std::vector<uint8_t> block(PayloadSize, 0);
        block[0] = c.firstByte;
        Answer(120, 0, block);
        // For the block without bits this is 0, which is a success with nothing to read and
        // differs from the -1 of a failure.
        EXPECT_EQ(Upload(), static_cast<int32_t>(c.records.size()));
        EXPECT_EQ(RequestsOf(114), c.records) << int(c.firstByte);
        EXPECT_EQ(presence.bits[0], c.firstByte);
    }
}

TEST_F(MessageUpload, EachMessageGoesToTheSinkAsJsonNumberedFromOne) {
    struct Case {
        int32_t index;
        std::string stored;
        std::string text;
        std::string json;
    };
    // Breaks and blanks at the ends are trimmed, those inside stay. The JSON escapes quotes and
    // backslashes but carries line breaks and the byte 0xC4 as they are. The jump from index 3 to
    // 9 shows that the number comes from the index and not from a running count.
    const Case cases[] = {
        {0, "Fresh daily", "Fresh daily", "{\r\n \"MsgText\": \"Fresh daily\"\r\n}"},
        {1, "", "", "{\r\n \"MsgText\": \"\"\r\n}"},  // the empty image is still a message
        {2, "say \"hi\" \\ ok\r\n", "say \"hi\" \\ ok", "{\r\n \"MsgText\": \"say \\\"hi\\\" \\\\ ok\"\r\n}"},
        {3, "  two\r\nlines ", "two\r\nlines", "{\r\n \"MsgText\": \"two\r\nlines\"\r\n}"},
        {9, "\xC4pfel", "\xC4pfel", "{\r\n \"MsgText\": \"\xC4pfel\"\r\n}"},
    };
    std::vector<Got> expected;
    for (const Case& c : cases) {
        ASSERT_TRUE(store().PutShort(c.index, c.stored));
        expected.push_back(Got{c.index + 1, c.text, c.json});
    }
    EXPECT_EQ(Upload(), 5);
    EXPECT_EQ(got, expected);
}

TEST_F(MessageUpload, EmptySinkStillFetchesAndCounts) {
    for (int i : {0, 5, 6}) ASSERT_TRUE(store().PutShort(i, "x"));
    // 700 letters come as 250 + 256 + 194, hence three continuation frames; the long message also
    // has a record of its own, which makes four requests of command 114.
    ASSERT_TRUE(store().PutLong(8, Letters(700)));
    EXPECT_EQ(UploadMessages(link, presence, MessageSink{}), 4);
    EXPECT_EQ(RequestsOf(114).size(), 4u);
    EXPECT_EQ(RequestsOf(122).size(), 3u);
}

TEST_F(MessageUpload, LongMessagesTakeTheFramesTheirTotalAnnounces) {
    struct Case {
        std::size_t total;
        int frames;  // continuation requests
    };
    // The first frame spends 6 bytes ahead of its text and holds 250 letters, later ones hold 256.
    // The number asked for is (total + 6) / 256 + 1, rounded down in the division: 249 gives 1,
    // 505 gives 2 and 506 gives 3. A total that fills its frames exactly, such as 250 or 506, thus
    // takes one frame more. 65535 is the largest total that 16 bits can hold.
    const Case cases[] = {
        {1, 1},   {100, 1},  {249, 1},  {250, 2},  {300, 2},  {505, 2},
        {506, 3}, {1017, 4}, {1018, 5}, {1023, 5}, {1500, 6}, {65535, 257},
    };
    for (const Case& c : cases) {
        store().Clear();
        const std::string text = Letters(c.total, 'A');
        ASSERT_TRUE(store().PutLong(2, text));
        // The store chooses where the frames lie, so the first number is read from it; the rest
        // must follow one by one.
        const uint16_t first = store().longMessages.at(2).firstFrame;
        EXPECT_EQ(Upload(), 1) << c.total;
        std::vector<Request> expected{{114, 2}};
        for (int k = 0; k < c.frames; ++k) expected.emplace_back(122, first + k);
        std::vector<Request> fetched = RequestsOf(114);
        for (const Request& r : RequestsOf(122)) fetched.push_back(r);
        EXPECT_EQ(fetched, expected) << c.total;
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, text) << c.total;
        EXPECT_EQ(got[0].number, 3);
    }
}

TEST_F(MessageUpload, RecordShapeTellsHeaderFromImage) {
    struct Case {
        std::vector<uint8_t> record;
        bool header;
    };
    // In these cases a record is a header when its first two bytes are zero and byte 2 is greater
    // than byte 3: 5 over 2 and 1 over 0 pass, while equal or smaller values do not. A header's
    // bytes 4 and 5 name the first continuation frame, low byte first, here 0x1234. An image has
    // its text from byte 7.
    const Case cases[] = {
        {{0, 0, 5, 2, 0x34, 0x12}, true},
        {{0, 0, 1, 0, 0x34, 0x12}, true},
        {{0, 0, 0, 0, 0x34, 0x12, 0, 'i', 'm', 'g'}, false},
        {{0, 0, 2, 5, 0x34, 0x12, 0, 'i', 'm', 'g'}, false},
        {{0, 0, 5, 5, 0x34, 0x12, 0, 'i', 'm', 'g'}, false},
        {{1, 0, 5, 2, 0x34, 0x12, 0, 'i', 'm', 'g'}, false},
    };
    // Only sets the presence bit for index 0; the record itself is replaced by each case's own.
    ASSERT_TRUE(store().PutShort(0, "present"));
    // A first continuation frame made by hand: the total at its start, the text from byte 6. The
    // total of 4 ends the text ahead of the zeros that fill the frame.
    std::vector<uint8_t> first(PayloadSize, 0);
    first[0] = 4;  // total 4
    first[6] = 'l';
    first[7] = 'o';
    first[8] = 'n';
    first[9] = 'g';
    Answer(122, 0x1234, first);
    for (const Case& c : cases) {
        std::vector<uint8_t> record(PayloadSize, 0);
        std::copy(c.record.begin(), c.record.end(), record.begin());
        Answer(114, 0, record);
        EXPECT_EQ(Upload(), 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, c.header ? "long" : "img");
        const std::vector<Request> frames = c.header ? std::vector<Request>{{122, 0x1234}} : std::vector<Request>{};
        EXPECT_EQ(RequestsOf(122), frames);
    }
}

TEST_F(MessageUpload, PiecesStartingWithSixFFAreDropped) {
    const std::string text = Letters(800, 'A');
    ASSERT_TRUE(store().PutLong(0, text));
    const uint16_t first = store().longMessages.at(0).firstFrame;
    // The second frame's piece is dropped: the later pieces follow the first 250 bytes.
    std::fill_n(store().frames[first + 1].begin(), 6, uint8_t{0xFF});
    EXPECT_EQ(Upload(), 1);
    ASSERT_EQ(got.size(), 1u);
    // The missing part is the second frame's 256 letters, from 250 up to 506.
    EXPECT_EQ(got[0].text, text.substr(0, 250) + text.substr(506));
    // The total of 800 still decides how many frames are read; a dropped piece neither ends the
    // message early nor adds a request.
    EXPECT_EQ(RequestsOf(122).size(), 4u);

    // The first piece (bytes 6 to 11 of the first frame) likewise.
    ASSERT_TRUE(store().PutLong(0, text));
    const uint16_t again = store().longMessages.at(0).firstFrame;
    // The offset of 6 leaves the total intact and spoils only the text, so the message survives
    // without its first 250 letters.
    std::fill_n(store().frames[again].begin() + 6, 6, uint8_t{0xFF});
    EXPECT_EQ(Upload(), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, text.substr(250));

    // A first frame whose own first six bytes are 0xFF: the message fails, and so the upload.
    std::fill_n(store().frames[again].begin(), 6, uint8_t{0xFF});
    EXPECT_EQ(Upload(), -1);
    EXPECT_TRUE(got.empty());
    // The upload stops at that frame: it is not asked for again and no later one is requested.
    EXPECT_EQ(RequestsOf(122).size(), 1u);
}

TEST_F(MessageUpload, FailingRecordOrFrameEndsTheUploadKeepingWhatWasHandedOver) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    for (int i : {0, 1, 3}) ASSERT_TRUE(store().PutShort(i, "m" + std::to_string(i)));
    Ignore(114, 3);
    EXPECT_EQ(Upload(), -1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"m0", "m1"}));
    // Indexes 0 and 1 are answered at the first attempt; the three others are the first attempt
    // and two retries for index 3.
    EXPECT_EQ(RequestsOf(114).size(), 2u + 3u) << "three attempts at the last one";
    EXPECT_EQ(link.RetryInterval, Interval);

    // With index 3 gone, its handler no longer matters and the long message at index 2 becomes the
    // one that fails.
    store().Erase(3);
    ASSERT_TRUE(store().PutLong(2, Letters(600)));
    // The first frame arrives and the second does not, so a part of the text is already there; the
    // sink must not be given it.
    Ignore(122, store().longMessages.at(2).firstFrame + 1);
    EXPECT_EQ(Upload(), -1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"m0", "m1"}));
    EXPECT_EQ(link.RetryInterval, Interval);
}

TEST_F(MessageUpload, UnansweredStatusFailsWithNothingElseSent) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    Ignore(14, 3);
    // A value unlike the fixture's, so that the check at the end cannot pass by a return to some
    // default.
    link.RetryInterval = 120;
    EXPECT_EQ(Upload(), -1);
    EXPECT_EQ(Requests(), (std::vector<Request>{{14, 3}, {14, 3}, {14, 3}}));
    EXPECT_EQ(link.RetryInterval, 120);
}

TEST_F(MessageUpload, UnansweredPresenceBlockIsAFailureNotAnEmptyMemory) {
    sim.scale.memory.status.capacityMarked = true;
    sim.scale.memory.status.messageCapacity = 4660;
    ASSERT_TRUE(store().PutShort(0, "in block 0"));
    presence.bits[300] = 0x42;  // block 1, from an earlier upload
    // A refusal ends the exchange at once, so block 1 is asked for only once below. Capacity 4660
    // would need block 2 as well, but nothing is asked after the failure.
    Refuse(120, 1);
    EXPECT_EQ(Upload(), -1);
    EXPECT_EQ(Requests(), (std::vector<Request>{{14, 3}, {14, 17}, {120, 0}, {120, 1}}));
    EXPECT_TRUE(presence.IsPresent(0)) << "the block read before stays";
    // Byte 300 lies in the second block of 256 bytes. A block is written to the table only when it
    // has been read, so the old value stays.
    EXPECT_EQ(presence.bits[300], 0x42);
    EXPECT_EQ(link.RetryInterval, Interval);
}

TEST_F(MessageUpload, RefusedPresenceStepFailsAndFetchesNothing) {
    // An answer of 0 would report an empty memory for a scale that holds messages.
    for (int i : {4, 9}) ASSERT_TRUE(store().PutShort(i, "m" + std::to_string(i)));
    // Byte 1 begins at index 8 and 0x40 is its second bit, hence index 9. If the upload went on
    // with this old table, it would ask for that record.
    presence.bits[1] = 0x40;  // index 9, as an earlier upload left it
    Refuse(14, 17);
    EXPECT_EQ(Upload(), -1);
    EXPECT_EQ(RequestsOf(120).size(), 0u);
    EXPECT_EQ(RequestsOf(114).size(), 0u);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(presence.bits[1], 0x40) << "the table is left as it was";
    EXPECT_EQ(link.RetryInterval, Interval);
}

TEST_F(MessageUpload, ACutRecordReplyIsNoRecord) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    // The second record's reply comes cut to 3 bytes once; the text of the first must not stand
    // in for it.
    ASSERT_TRUE(store().PutShort(0, "first"));
    ASSERT_TRUE(store().PutShort(1, "second"));
    sim.scale.faults.replyLength = 3;
    // The window lets the first reply to command 114 pass and cuts just the one after it, so the
    // retry is answered whole.
    sim.scale.faults.cut = sim::ReplyWindow{1, 1, 114};
    EXPECT_EQ(Upload(), 2);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "second"}));
    // Index 1 is asked for twice: the cut reply counts as a missed attempt, not as an empty
    // message or a failure.
    EXPECT_EQ(RequestsOf(114), (std::vector<Request>{{114, 0}, {114, 1}, {114, 1}}));
}

TEST_F(MessageUpload, AReplayedContinuationFrameIsNoFrameOfThisMessage) {
    ASSERT_TRUE(store().PutLong(2, Letters(600)));
    sim.scale.faults.replayPrevious = true;
    // The window starts after the first reply to command 122 and stays open to the end.
    sim.scale.faults.replayed = sim::ReplyWindow{1, -1, 122};
    EXPECT_EQ(Upload(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{Letters(600)});
    // 600 letters take three frames and the first lies before the window, so two replays are
    // expected; the count shows that the fault really took place.
    EXPECT_EQ(sim.scale.Injected().replayed, 2);
}

TEST_F(MessageUpload, OnlyThePresenceExchangesWaitFiveSeconds) {
    // The scale misses one first attempt; the upload then lasts that attempt's wait, as the link's
    // own clock measures it. Each case would end sooner with the other interval.
    struct Case {
        const char* name;
        int32_t linkInterval;
        int missed;  // the command whose first attempt the scale misses
        int64_t waitMs;
    };
    const Case cases[] = {
        {"a presence block waits five seconds, not the link's own interval", Interval, 120, PresenceRetryInterval},
        {"a record waits the link's own six seconds, not the presence's five", 6000, 114, 6000},
    };
    // The waits of five and six seconds pass on the fake clock, where they can also be compared
    // exactly.
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    ASSERT_TRUE(store().PutShort(0, "x"));
    // Each handler keeps a reference to its own counter, so the array must outlive both uploads.
    // The handler of the first case stays in place during the second, where its counter is already
    // past the missed attempt.
    std::array<int, std::size(cases)> seen{};  // frames of the missed command, per case
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        sim.scale.On(static_cast<uint8_t>(c.missed), 0,
                     [&count = seen[i]](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
                         // An empty Reply is silence, while nullopt leaves the request to the
                         // scale's usual answer.
                         if (count++ == 0) return sim::Reply{};
                         return std::nullopt;
                     });
        link.RetryInterval = c.linkInterval;
        // The list of send times grows over both cases, so this is the index of the coming
        // upload's first send.
        const std::size_t before = fake.channel.sentAt.size();
        EXPECT_EQ(Upload(), 1);
        EXPECT_EQ(RequestsOf(c.missed).size(), 2u) << "missed once, then answered";
        // The scale answers at once, so the upload's only wait is the missed attempt's.
        EXPECT_EQ(fake.clock.NowMs() - fake.channel.sentAt[before], c.waitMs);
        EXPECT_EQ(link.RetryInterval, c.linkInterval) << "the link's own interval after the upload";
    }
}

TEST_F(MessageUpload, MessagesWrittenReadBackTheSame) {
    const std::vector<std::string> texts = {
        "Best before: see pack",
        "Line one\r\nLine two\r\nLine three",
        std::string(246, 'w'),
        "Keep refrigerated\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n16",
        "\"Quoted\" \\ and \xE9t\xE9",
    };
    // Odd numbers only: 1, 3, 5, 7 and 9 leave gaps between them, so the upload has to follow the
    // presence bits.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(TransferMessage(link, static_cast<int32_t>(2 * i + 1), texts[i]), 0) << texts[i];
    }
    const std::string longText = Letters(3000);
    // Written straight into the store, since TransferMessage refuses a text of this length. Index
    // 99 comes back as number 100, and last, because indexes are read in rising order.
    ASSERT_TRUE(store().PutLong(99, longText));
    EXPECT_EQ(Upload(), static_cast<int32_t>(texts.size() + 1));
    std::vector<std::pair<int32_t, std::string>> back;
    for (const Got& g : got) back.emplace_back(g.number, g.text);
    std::vector<std::pair<int32_t, std::string>> expected;
    for (std::size_t i = 0; i < texts.size(); ++i) expected.emplace_back(static_cast<int32_t>(2 * i + 1), texts[i]);
    expected.emplace_back(100, longText);
    EXPECT_EQ(back, expected);
}

}  // namespace
}  // namespace kalto
