#pragma once
// Uploading the scale's sales: the count request, one block request per two records, and on
// request the closing command, after which the scale drops its sales. The closing command goes
// out only with proof that every sale the scale holds was delivered: every block arrived, the
// last block's unused slot (an odd count) holds no record, and the count read again just before
// the closing is the count the pull began with. A sale rung up during the pull fails one of
// these: the closing is then skipped (the sales stay on the scale for the next pull).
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

// What became of the closing a pull was asked for.
enum class SaleClosing : uint8_t {
    NotAsked,
    Sent,          // acknowledged: the scale dropped the sales delivered
    SalesArrived,  // skipped: the scale recorded sales during the pull (a record in the last
                   // block's unused slot, or the count read again differed)
};

struct SalePull {
    // The record count delivered, or -1 when the count request, a block request, the second
    // count request or the closing command failed, or when the count is negative or needs more
    // blocks than the argument can address (nothing is then requested, and no closing sent).
    int32_t records = -1;
    SaleClosing closing = SaleClosing::NotAsked;
};

// The count request sends Payload as the previous exchange left it. An empty handler is allowed.
// closeEmpty false: a scale that counted no sales gets no closing (it could only drop a sale rung
// up meanwhile); the exported uploads keep sending it.
SalePull PullSaleBlocks(TCorvoComm& link, const Settings& settings, bool sendClosing, const SaleBlockHandler& onBlock,
                        bool closeEmpty = true);

// The exported uploads' results: the record count (also when the closing was skipped because
// sales arrived: every record counted was delivered), or -1 as above.
int32_t UploadSaleBlocks(TCorvoComm& link, const Settings& settings, bool sendClosing, const SaleBlockHandler& onBlock);
int32_t UploadSaleJson(TCorvoComm& link, const Settings& settings, bool sendClosing, const SaleJsonHandler& onRecord);

}  // namespace kalto
