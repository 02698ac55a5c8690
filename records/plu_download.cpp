/*
 * Sends PLU records to the scale, either packed here from host records or already in wire form,
 * clears the PLU memory, and tests whether it is full. Both transfers use the same command and a
 * payload cleared first, so unused record places go out as zeros.
 */
#include "records/plu_download.hpp"

#include <algorithm>
#include <cstring>

#include "codec/plu_wire_layout.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/text_fields.hpp"
#include "records/block_read.hpp"
#include "records/legacy_result.hpp"
#include "records/plu_record.hpp"

namespace kalto {

// The pointer must lead to a whole cluster of four records; a null one is refused before the
// payload is touched.
int32_t TransferPluCluster(TCorvoComm& link, const Settings& settings, const PluRecord* cluster) {
    if (cluster == nullptr) return -1;
    link.ClearPayload();
    PackPluCluster(cluster, settings, std::span(link.Payload).first(PayloadSize));
    return LegacyResult(link.SendCommand(protocol::CmdPluCluster, protocol::ArgPluCluster));
}

int32_t TransferPluWireRecords(TCorvoComm& link, const uint8_t* data, int32_t length) {
    link.ClearPayload();
    if (length >= static_cast<int32_t>(pluwire::RecordSize)) {
        // A length of 200 gives 3 x 64 = 192 bytes; 300 gives 256, which is also the cap on the
        // next line.
        const std::size_t whole = static_cast<std::size_t>(length) / pluwire::RecordSize * pluwire::RecordSize;
        const std::size_t n = std::min(whole, PayloadSize);
        // Null is refused only when there is something to copy; with a length below one record,
        // data is not read at all.
        if (data == nullptr) return -1;
        std::memcpy(link.Payload.data(), data, n);
    }
    return LegacyResult(link.SendCommand(protocol::CmdPluCluster, protocol::ArgPluCluster));
}

int32_t ClearPluData(TCorvoComm& link) {
    link.ClearPayload();
    std::copy(protocol::PluClearPayload.begin(), protocol::PluClearPayload.end(), link.Payload.begin());
    return LegacyResult(link.SendCommand(protocol::CmdMemory, protocol::ArgMemoryClear));
}

bool PluMemoryFull(TCorvoComm& link) {
    if (!RequestBlock(link, pluwire::MaxBlocks - 1, pluwire::PluArea)) return false;
    // Only the first byte of the last slot is compared, so free slots before it do not change the
    // answer.
    return link.Payload[(pluwire::RecordsPerBlock - 1) * pluwire::RecordSize] != EmptySlotMark;
}

}  // namespace kalto
