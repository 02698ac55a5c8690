#pragma once
// Uploading the scale's sales: the count request, one block request per two records, and on
// request the closing command, after which the scale drops its sales. The closing command goes
// out only when every block has arrived.
#include <cstdint>
#include <functional>
#include <string_view>

#include "codec/settings.hpp"
#include "link/corvo_comm.hpp"
#include "records/sale_record.hpp"

namespace kalto {

// The block index travels in the 16-bit argument.
inline constexpr int32_t MaxSaleBlocks = 65536;

// One block: its records (two, the second all zero when count is 1), count, the block's number
// from 1 and the total the scale reported.
using SaleBlockHandler =
    std::function<void(const SaleRecord (&records)[2], int32_t count, int32_t blockNumber, int32_t totalRecords)>;
// One record's JSON text (valid during the call), its number from 1 and the total.
using SaleJsonHandler = std::function<void(std::string_view json, int32_t recordNumber, int32_t totalRecords)>;

// The record count, or -1 when the count request, a block request or the closing command
// failed, or when the count is negative or needs more blocks than the argument can address
// (nothing is then requested, and no closing command sent). The count request sends Payload as the previous exchange left it. An empty
// handler is allowed.
int32_t UploadSaleBlocks(TCorvoComm& link, const Settings& settings, bool sendClosing,
                         const SaleBlockHandler& onBlock);
int32_t UploadSaleJson(TCorvoComm& link, const Settings& settings, bool sendClosing, const SaleJsonHandler& onRecord);

}  // namespace kalto
