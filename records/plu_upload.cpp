#include "records/plu_upload.hpp"

#include <algorithm>
#include <array>

#include "codec/plu_wire_layout.hpp"
#include "codec/text_fields.hpp"
#include "records/block_read.hpp"
#include "records/hotkeys.hpp"
#include "records/plu_unpack.hpp"

namespace kalto {

int32_t UploadPluData(TCorvoComm& link, const Settings& settings, const PluJsonSink& sink) {
    JsonWriter json;
    return UploadPlus(link, settings, [&](const UploadedPlu& plu, int32_t recordNumber) {
        WritePluJson(plu, json);
        const std::string_view text = json.Finish();
        if (sink) sink(text, recordNumber);
    });
}

int32_t UploadPlus(TCorvoComm& link, const Settings& settings, const PluSink& sink) {
    HotkeyMap hotkeys;
    if (!ReadHotkeyMap(link, hotkeys)) return -1;
    std::array<uint8_t, PayloadSize> blockCopy{};
    bool delivered = false;  // whether blockCopy, the block before this one, handed PLUs over
    // A block carries no number. PLU numbers are unique in the memory, so a block that holds
    // PLUs never equals the one before it: such a reply is the previous block's answer again (a
    // duplicate on the way) and must not hand the same PLUs over twice.
    ReplyRule rule = ReplyRule::WholeAnswer();
    rule.accepts = [&blockCopy, &delivered](std::span<const uint8_t> frame) {
        return !delivered || !std::equal(blockCopy.begin(), blockCopy.end(), frame.begin() + FramePayloadOffset);
    };
    const PluUnpacker unpacker(settings);
    UploadedPlu plu;  // one for the whole upload: its texts keep their storage
    int32_t result = 0;
    for (int32_t block = 0; block < pluwire::MaxBlocks; ++block) {
        if (!RequestBlock(link, block, pluwire::PluArea, rule)) return -1;
        if (link.Payload[0] == EmptySlotMark) break;
        // The host's callback may make exchanges of its own on this link: keep the block apart.
        std::copy_n(link.Payload.begin(), PayloadSize, blockCopy.begin());
        delivered = false;
        for (std::size_t slot = 0; slot < pluwire::RecordsPerBlock; ++slot) {
            const auto wire = std::span<const uint8_t>(blockCopy).subspan(slot * pluwire::RecordSize, pluwire::RecordSize);
            if (!unpacker.Unpack(wire, plu)) continue;
            plu.HotKey = hotkeys.Lookup(plu.LFCode);
            if (sink) sink(plu, block * 4 + static_cast<int32_t>(slot) + 1);
            delivered = true;
        }
        result = block * 4 + 4;
    }
    return result;
}

}  // namespace kalto
