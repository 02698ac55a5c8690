#include "codec/message_image.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kalto {
namespace {

// Text made of `lines` lines of `width` letters joined by CR LF.
std::string Lines(int lines, int width) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i > 0) text += "\r\n";
        text += std::string(static_cast<std::size_t>(width), static_cast<char>('a' + i % 26));
    }
    return text;
}

MessageImage Build(std::string_view text) {
    MessageImage image;
    image.fill(0xEE);
    EXPECT_TRUE(BuildMessageImage(text, image)) << text;
    return image;
}

TEST(MessageImage, BytesOfSmallTexts) {
    struct Case {
        std::string_view text;
        std::vector<std::pair<std::size_t, uint8_t>> nonZero;  // every other byte is 0
    };
    const Case cases[] = {
        {"", {{0, 0xFF}}},
        {"AB", {{7, 0x41}, {8, 0x42}}},
        {"A\r\nB", {{0, 10}, {7, 0x41}, {8, 0xFF}, {9, 0xFF}, {10, 0x42}}},
        {"A\r\n", {{0, 10}, {7, 0x41}, {8, 0xFF}, {9, 0xFF}}},  // entry points at the zero after the pair
        {"A\rB\nC", {{7, 'A'}, {8, 0x0D}, {9, 'B'}, {10, 0x0A}, {11, 'C'}}},
        {"\n\r", {{7, 0x0A}, {8, 0x0D}}},
        {"\r\r\n", {{0, 10}, {7, 0x0D}, {8, 0xFF}, {9, 0xFF}}},
        {"\xE4\xFF", {{7, 0xE4}, {8, 0xFF}}},
    };
    for (const Case& c : cases) {
        MessageImage expected{};
        for (const auto& [offset, value] : c.nonZero) expected[offset] = value;
        EXPECT_EQ(Build(c.text), expected) << c.text;
    }
}

TEST(MessageImage, LineTableEntriesInBothParts) {
    // Lines of one letter: line n+1 starts at text position 3n, so entry n is 3n + 7.
    for (const int breaks : {7, 8, 15}) {
        const MessageImage image = Build(Lines(breaks + 1, 1));
        for (int n = 1; n <= breaks; ++n) {
            const std::size_t at = n <= 7 ? static_cast<std::size_t>(n - 1) : static_cast<std::size_t>(248 + n - 8);
            EXPECT_EQ(image[at], 3 * n + 7) << breaks << " breaks, entry " << n;
        }
        for (int n = breaks + 1; n <= 15; ++n) {
            const std::size_t at = n <= 7 ? static_cast<std::size_t>(n - 1) : static_cast<std::size_t>(248 + n - 8);
            EXPECT_EQ(image[at], 0) << breaks << " breaks, unused entry " << n;
        }
    }
}

TEST(MessageImage, TextsThatDoNotFitAreRefusedAndLeaveTheImageAlone) {
    struct Case {
        std::string text;
        bool fits;
    };
    const Case cases[] = {
        {std::string(249, 'x'), true},
        {std::string(250, 'x'), false},
        {Lines(7, 1) + std::string(249 - 19, 'x'), true},   // six breaks, 249 bytes
        {std::string(246, 'x') + "\r\n", true},             // last entry 255
        {std::string(247, 'x') + "\r\n", false},            // last entry would be 256
        {Lines(8, 1) + std::string(241 - 22, 'x'), true},   // seven breaks, 241 bytes
        {Lines(8, 1) + std::string(242 - 22, 'x'), false},  // seven breaks fill the first table
        {Lines(9, 1) + std::string(241 - 25, 'x'), true},   // eight breaks, 241 bytes
        {Lines(9, 1) + std::string(242 - 25, 'x'), false},
        {Lines(16, 1), true},   // fifteen breaks
        {Lines(17, 1), false},  // sixteen
        {std::string(239, 'x') + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageTextFits(c.text), c.fits) << c.text.size() << " bytes";
        MessageImage image;
        image.fill(0xEE);
        EXPECT_EQ(BuildMessageImage(c.text, image), c.fits) << c.text.size() << " bytes";
        if (!c.fits) {
            for (uint8_t b : image) ASSERT_EQ(b, 0xEE) << "a refused text writes nothing";
        }
    }
}

TEST(MessageImage, TextsReadBackAsWritten) {
    const std::string texts[] = {
        "AB",
        "Fresh from the bakery",
        "Line one\r\nLine two\r\nLine three",
        "a\rb\nc",
        "\xC4pfel \xFC"
        "ber \"alles\" \\ 100%",
        Lines(8, 10),
        Lines(16, 5),
        Lines(9, 1) + std::string(241 - 25, 'x'),
        std::string(246, 'y'),
        Lines(3, 80),
    };
    for (const std::string& text : texts) EXPECT_EQ(DecodeMessageImage(Build(text)), text) << text;
}

// The measure of a push is the reader's own: a text that it passes reads back as written but for
// the blanks a reading trims, and one it refuses would not (or does not fit at all). Texts around
// every edge: lengths near the readable bytes and near the room beside the second line table,
// with blanks before and after, a line break at the end, and a few to fifteen line breaks.
TEST(MessageImage, TheReadBackMeasureIsWhatTheReaderGivesBack) {
    const auto trimmed = [](std::string text) {
        TrimMessageTextInPlace(text);
        return text;
    };
    int passed = 0;
    int refused = 0;
    for (const std::size_t breaks : {0, 1, 6, 7, 8, 15}) {
        for (std::size_t length = 236; length <= 250; ++length) {
            for (const char* lead : {"", " ", "   "}) {
                for (const char* tail : {"", "  ", "\r\n", " \r\n"}) {
                    std::string text = std::string(lead) + std::string(length, 'q') + tail;
                    for (std::size_t b = 1; b <= breaks; ++b) text.replace(std::strlen(lead) + b * 3, 2, "\r\n");
                    SCOPED_TRACE(testing::Message() << breaks << " breaks, " << std::strlen(lead) << " + " << length << " + "
                                                    << std::strlen(tail) << " bytes");
                    MessageImage image{};
                    const bool fits = BuildMessageImage(text, image);
                    const bool whole = fits && DecodeMessageImage(image) == trimmed(text);
                    EXPECT_EQ(MessageTextReadsBack(text), whole);
                    (whole ? passed : refused) += 1;
                }
            }
        }
    }
    // Both sides of the measure were reached, with and without the second line table.
    EXPECT_GT(passed, 100);
    EXPECT_GT(refused, 100);
    EXPECT_TRUE(MessageTextReadsBack(std::string(MessageReadableBytes, 'q') + "\r\n"));
    EXPECT_FALSE(MessageTextReadsBack(" " + std::string(MessageReadableBytes, 'q')));
    EXPECT_TRUE(MessageTextReadsBack(Lines(8, 1) + std::string(MessageBytesWithSecondTable - 22, 'q')));
    EXPECT_FALSE(MessageTextReadsBack(Lines(8, 1) + std::string(MessageBytesWithSecondTable - 21, 'q')));
}

TEST(MessageImage, ReadingRules) {
    struct Case {
        std::string written;
        std::string readBack;
    };
    const Case cases[] = {
        {"", ""},
        {"  padded\t ", "padded"},
        {"Two lines\r\n", "Two lines"},
        {"\r\nafter a break", "after a break"},
        {std::string(249, 'z'), std::string(246, 'z')},  // offsets 253 to 255 of a last line stay unread
        {"ab\r\n" + std::string(245, 'z'), "ab\r\n" + std::string(242, 'z')},
        // Nine breaks and the text up to offset 247: the second table right behind it (entries
        // 31 and 34, a '"') is no text.
        {Lines(10, 1) + std::string(241 - 28, 'x'), Lines(10, 1) + std::string(241 - 28, 'x')},
        {Lines(9, 1) + std::string(239 - 25, 'x') + "\r\n", Lines(9, 1) + std::string(239 - 25, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeMessageImage(Build(c.written)), c.readBack) << c.written;
}

TEST(MessageImage, ImagesFromTheScaleThatNoWriterMakes) {
    struct Case {
        std::vector<std::pair<std::size_t, uint8_t>> bytes;
        std::string text;
    };
    const Case cases[] = {
        // An entry pointing backwards still takes one byte.
        {{{0, 3}, {7, 'a'}, {8, 'b'}, {9, 'c'}}, "abc"},
        // The last line ends at the first 0xFF 0xFF or 0 0 pair.
        {{{7, 'a'}, {8, 0xFF}, {9, 0xFF}, {10, 'b'}}, "a"},
        {{{7, 'a'}, {8, 0}, {9, 0}, {10, 'b'}}, "a"},
        // Table bytes of a full second table: no entry reads past the image.
        {{{0, 255}, {1, 255}, {2, 255}, {3, 255}, {4, 255}, {5, 255}, {6, 255}, {7, 'q'}, {248, 254}}, "q"},
    };
    for (const Case& c : cases) {
        MessageImage image{};
        for (const auto& [offset, value] : c.bytes) image[offset] = value;
        EXPECT_EQ(DecodeMessageImage(image), c.text);
    }
    // Any 256 bytes decode to at most the 249 bytes of the text area (with CR LF for pairs).
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        MessageImage image;
        for (uint8_t& b : image) b = static_cast<uint8_t>(random() % (i % 2 ? 4 : 256));
        if (i % 3 == 0) std::fill(image.begin(), image.begin() + 7, uint8_t{0xF0});
        EXPECT_LE(DecodeMessageImage(image).size(), 249u);
    }
}

}  // namespace
}  // namespace kalto
