#include "records/plu_upload.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "codec/plu_wire_layout.hpp"
#include "codec/text_fields.hpp"
#include "records/block_read.hpp"
#include "records/hotkeys.hpp"
#include "records/plu_unpack.hpp"

namespace kalto {
namespace {

constexpr int32_t MaxPluNumber = 999999;  // six packed digits

}  // namespace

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
    // A block carries no number. PLU numbers are unique in the memory, so a block that holds a
    // PLU number this upload has delivered already is an earlier block's answer again (a
    // duplicate or a replay on the way, however late) and is no answer: no PLU is handed over
    // twice.
    std::vector<bool> delivered(MaxPluNumber + 1, false);
    ReplyRule rule = ReplyRule::WholeAnswer();
    rule.accepts = [&delivered](std::span<const uint8_t> frame) {
        const auto block = frame.subspan(FramePayloadOffset, PayloadSize);
        for (std::size_t slot = 0; slot < pluwire::RecordsPerBlock; ++slot) {
            const auto wire = block.subspan(slot * pluwire::RecordSize, pluwire::RecordSize);
            if (HoldsPlu(wire) && delivered[static_cast<std::size_t>(PluNumberOf(wire))]) return false;
        }
        return true;
    };
    const PluUnpacker unpacker(settings);
    UploadedPlu plu;  // one for the whole upload: its texts keep their storage
    int32_t result = 0;
    for (int32_t block = 0; block < pluwire::MaxBlocks; ++block) {
        if (!RequestBlock(link, block, pluwire::PluArea, rule)) return -1;
        if (link.Payload[0] == EmptySlotMark) break;
        // The host's callback may make exchanges of its own on this link: keep the block apart.
        std::copy_n(link.Payload.begin(), PayloadSize, blockCopy.begin());
        for (std::size_t slot = 0; slot < pluwire::RecordsPerBlock; ++slot) {
            const auto wire = std::span<const uint8_t>(blockCopy).subspan(slot * pluwire::RecordSize, pluwire::RecordSize);
            if (!unpacker.Unpack(wire, plu)) continue;
            delivered[static_cast<std::size_t>(plu.LFCode)] = true;
            plu.HotKey = hotkeys.Lookup(plu.LFCode);
            if (sink) sink(plu, block * 4 + static_cast<int32_t>(slot) + 1);
        }
        result = block * 4 + 4;
    }
    return result;
}

}  // namespace kalto
