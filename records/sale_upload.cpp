#include "records/sale_upload.hpp"

#include "codec/int_math.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/sale_wire_layout.hpp"
#include "records/sale_count.hpp"

namespace kalto {
namespace {

constexpr int32_t Failed = -1;

}  // namespace

int32_t UploadSaleBlocks(TCorvoComm& link, const Settings& settings, bool sendClosing,
                         const SaleBlockHandler& onBlock) {
    // The block number travels in the echoed argument: a reply to another block is no reply.
    const ReplyRule answer = ReplyRule::WholeAnswer();
    const std::optional<int32_t> count = RequestSaleCount(link);
    if (!count) return Failed;
    const int32_t total = *count;
    const int32_t blocks = CeilDiv(total, SalesPerBlock);
    if (blocks > MaxSaleBlocks) return Failed;
    SaleRecord records[2];
    for (int32_t i = 0; i < blocks; ++i) {
        link.ClearPayload();
        if (!link.RequestData(protocol::CmdSaleBlock, static_cast<uint16_t>(i), answer)) return Failed;
        const int32_t n = (i == blocks - 1 && total % 2 != 0) ? 1 : 2;
        UnpackSaleBlock(link.Payload, n, settings, records);
        if (onBlock) onBlock(records, n, i + 1, total);
    }
    link.ClearPayload();
    if (sendClosing && !link.SendCommand(protocol::CmdSaleClosing, 0)) return Failed;
    return total;
}

int32_t UploadSaleJson(TCorvoComm& link, const Settings& settings, bool sendClosing, const SaleJsonHandler& onRecord) {
    JsonWriter writer(ZeroChar::Escaped);
    int32_t recordNumber = 0;
    return UploadSaleBlocks(link, settings, sendClosing,
                            [&](const SaleRecord (&records)[2], int32_t count, int32_t, int32_t total) {
                                for (int32_t k = 0; k < count; ++k) {
                                    ++recordNumber;
                                    if (onRecord) onRecord(SaleToJson(records[k], writer), recordNumber, total);
                                }
                            });
}

}  // namespace kalto
