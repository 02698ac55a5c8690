#include "records/plu_upload.hpp"

#include <algorithm>
#include <array>
#include <functional>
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

namespace {

// A block carries no number. PLU numbers are unique in the memory, so a block that holds a PLU
// number this upload has delivered already is an earlier block's answer again (a duplicate or a
// replay on the way, however late) and is no answer: no PLU is handed over twice.
class BlockReader {
public:
    explicit BlockReader(const Settings& settings) : delivered(MaxPluNumber + 1, false), unpacker(settings) {
        rule.accepts = [this](std::span<const uint8_t> frame) {
            const auto block = frame.subspan(FramePayloadOffset, PayloadSize);
            for (std::size_t slot = 0; slot < pluwire::RecordsPerBlock; ++slot) {
                const auto wire = block.subspan(slot * pluwire::RecordSize, pluwire::RecordSize);
                if (HoldsPlu(wire) && delivered[static_cast<std::size_t>(PluNumberOf(wire))]) return false;
            }
            return true;
        };
    }
    // Reads block `block`; false when it cannot be read. `end` tells whether it is the end mark.
    bool Read(TCorvoComm& link, int32_t block, bool& end) {
        if (!RequestBlock(link, block, pluwire::PluArea, rule)) return false;
        end = link.Payload[0] == EmptySlotMark;
        // The host's callback may make exchanges of its own on this link: keep the block apart.
        std::copy_n(link.Payload.begin(), PayloadSize, blockCopy.begin());
        return true;
    }
    // Unpacks and delivers the slots of the block last read; answers the PLUs delivered.
    int32_t Deliver(int32_t block, const std::function<void(UploadedPlu&)>& lookup, const PluSink& sink) {
        int32_t count = 0;
        for (std::size_t slot = 0; slot < pluwire::RecordsPerBlock; ++slot) {
            const auto wire = std::span<const uint8_t>(blockCopy).subspan(slot * pluwire::RecordSize, pluwire::RecordSize);
            if (!unpacker.Unpack(wire, plu)) continue;
            delivered[static_cast<std::size_t>(plu.LFCode)] = true;
            if (lookup) lookup(plu);
            ++count;
            if (sink) sink(plu, block * 4 + static_cast<int32_t>(slot) + 1);
        }
        return count;
    }

private:
    std::vector<bool> delivered;
    ReplyRule rule = ReplyRule::WholeAnswer();
    std::array<uint8_t, PayloadSize> blockCopy{};
    const PluUnpacker unpacker;
    UploadedPlu plu;  // one for the whole upload: its texts keep their storage
};

}  // namespace

int32_t UploadPlus(TCorvoComm& link, const Settings& settings, const PluSink& sink) {
    HotkeyMap hotkeys;
    if (!ReadHotkeyMap(link, hotkeys)) return -1;
    BlockReader reader(settings);
    const auto lookup = [&hotkeys](UploadedPlu& plu) { plu.HotKey = hotkeys.Lookup(plu.LFCode); };
    int32_t result = 0;
    for (int32_t block = 0; block < pluwire::MaxBlocks; ++block) {
        bool end = false;
        if (!reader.Read(link, block, end)) return -1;
        if (end) break;
        reader.Deliver(block, lookup, sink);
        result = block * 4 + 4;
    }
    return result;
}

int32_t UploadPluBlocks(TCorvoComm& link, const Settings& settings, std::span<const int32_t> blocks, const PluSink& sink) {
    BlockReader reader(settings);
    int32_t result = 0;
    for (const int32_t block : blocks) {
        bool end = false;
        if (!reader.Read(link, block, end)) return -1;
        result += reader.Deliver(block, nullptr, sink);
    }
    return result;
}

}  // namespace kalto
