#include "records/sale_upload.hpp"

#include <algorithm>
#include <optional>

#include "codec/int_math.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/sale_wire_layout.hpp"
#include "records/sale_count.hpp"

namespace kalto {
namespace {

// Whether the record slot of a block payload holds a record: any byte that is not zero (the
// scale sends an unused slot as zeros).
bool SlotHoldsRecord(std::span<const uint8_t> payload, int32_t slot) {
    const auto record = payload.subspan(static_cast<std::size_t>(slot) * salewire::RecordSize, salewire::RecordSize);
    return std::any_of(record.begin(), record.end(), [](uint8_t b) { return b != 0; });
}

}  // namespace

SalePull PullSaleBlocks(TCorvoComm& link, const Settings& settings, bool sendClosing, const SaleBlockHandler& onBlock,
                        bool closeEmpty) {
    // The block number travels in the echoed argument: a reply to another block is no reply.
    const ReplyRule answer = ReplyRule::WholeAnswer();
    SalePull pull;
    // The count (nothing also for a negative one, which no scale can mean: answering it as the
    // result would pass a failure for a count, and the closing would drop sales never delivered).
    const std::optional<int32_t> counted = RequestSaleCount(link);
    if (!counted) return pull;
    const int32_t total = *counted;
    const int32_t blocks = CeilDiv(total, SalesPerBlock);
    if (blocks > MaxSaleBlocks) return pull;
    bool arrived = false;  // a sale beyond the count came with the last block
    SaleRecord records[2];
    for (int32_t i = 0; i < blocks; ++i) {
        link.ClearPayload();
        if (!Ok(link.RequestData(protocol::CmdSaleBlock, static_cast<uint16_t>(i), answer))) return pull;
        const int32_t n = (i == blocks - 1 && total % 2 != 0) ? 1 : 2;
        // The unused slot of an odd count's last block is empty, unless a sale was rung up since
        // the count: a closing now would drop that sale undelivered.
        if (n < SalesPerBlock && SlotHoldsRecord(link.Payload, n)) arrived = true;
        UnpackSaleBlock(link.Payload, n, settings, records);
        if (onBlock) onBlock(records, n, i + 1, total);
    }
    pull.records = total;
    if (!sendClosing || (total == 0 && !closeEmpty)) return pull;
    if (!arrived) {
        // The closing drops every sale the scale holds: only when they are the ones delivered.
        link.ClearPayload();
        const std::optional<int32_t> again = RequestSaleCount(link);
        if (!again) {
            pull.records = -1;
            return pull;
        }
        arrived = *again != total;
    }
    link.ClearPayload();
    if (arrived) {
        pull.closing = SaleClosing::SalesArrived;
        return pull;
    }
    if (!Ok(link.SendCommand(protocol::CmdSaleClosing, 0))) {
        pull.records = -1;
        return pull;
    }
    pull.closing = SaleClosing::Sent;
    return pull;
}

int32_t UploadSaleBlocks(TCorvoComm& link, const Settings& settings, bool sendClosing, const SaleBlockHandler& onBlock) {
    return PullSaleBlocks(link, settings, sendClosing, onBlock).records;
}

int32_t UploadSaleJson(TCorvoComm& link, const Settings& settings, bool sendClosing, const SaleJsonHandler& onRecord) {
    JsonWriter writer(ZeroChar::Escaped);
    int32_t recordNumber = 0;
    return UploadSaleBlocks(link, settings, sendClosing,
                            [&](const SaleRecord(&records)[2], int32_t count, int32_t, int32_t total) {
                                for (int32_t k = 0; k < count; ++k) {
                                    ++recordNumber;
                                    if (onRecord) onRecord(SaleToJson(records[k], writer), recordNumber, total);
                                }
                            });
}

}  // namespace kalto
