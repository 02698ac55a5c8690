// Decoders handed images shorter than the blocks they expect read only the bytes they are
// given (found by fuzzing: a short hotkey page image was read past its end). The images are
// heap blocks of exactly their size, so the sanitizer build catches any read beyond them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "records/hotkeys.hpp"

namespace kalto {
namespace {

TEST(DecoderBounds, ShortHotkeyPageGivesOnlyTheKeysItHoldsWhole) {
    struct Case {
        std::size_t size;
        std::size_t keys;
    };
    for (const Case c : {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{5, 1}, Case{250, 83}, Case{252, 84}, Case{256, 84}}) {
        SCOPED_TRACE(c.size);
        // Key k holds PLU k + 1 (packed decimal, 00 00 0k+1 for small k).
        std::vector<uint8_t> image(c.size, 0);
        for (std::size_t k = 0; 3 * k + 2 < image.size(); ++k)
            image[3 * k + 2] = static_cast<uint8_t>(((k + 1) / 10) << 4 | ((k + 1) % 10));
        HotkeyMap map;
        AddHotkeyPage(image, 1, map);
        ASSERT_EQ(map.Entries().size(), c.keys);
        for (std::size_t k = 0; k < c.keys && k < 99; ++k) {
            EXPECT_EQ(map.Entries()[k].plu, static_cast<int32_t>(k + 1));
            EXPECT_EQ(map.Entries()[k].key, static_cast<int32_t>(KeysPerPage + k + 1));
        }
    }
}

}  // namespace
}  // namespace kalto
