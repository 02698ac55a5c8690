#include "tools/chain/sales_collector.hpp"

#include <nlohmann/json.hpp>

#include "kaltodrv.h"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/chain_log.hpp"

namespace kalto::chain {

CollectResult CollectSales(ScalePort& scale, Outbox& outbox, const std::string& scaleName) {
    CollectResult result;
    std::vector<std::string> records;
    bool committed = false;
    std::string storeError;
    auto commit = [&]() -> bool {
        try {
            result.batchId = outbox.AddPulled(scaleName, records).id;
            result.records = static_cast<int32_t>(records.size());
            committed = true;
            return true;
        } catch (const ChainError& e) {
            storeError = e.what();
            return false;
        }
    };
    // The records are committed inside the last record's callback: the scale API sends the
    // closing only after that callback returned, and only when it did not stop the pull. The
    // closing is the library's alone: without a count there is no last record to commit in, so
    // the pull stops and nothing is closed.
    const RecordSink sink = [&](const std::string& json, int32_t index, int32_t total) {
        if (total < 0) {
            storeError = "the scale API gave no sale count, so no last record to commit in";
            return false;
        }
        const auto parsed = nlohmann::json::parse(json, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            storeError = "the scale API handed over a sale that is not a JSON object";
            return false;
        }
        records.push_back(parsed.dump());
        if (index + 1 == total) return commit();
        return true;
    };
    const ScaleResult<int32_t> pulled = scale.PullSales(true, sink);
    if (!storeError.empty()) {
        result.failure = ScaleFailure{pulled ? KALTO_ERR_INTERNAL : pulled.Failure().code,
                                      "outbox: " + storeError + " (the scale was not closed)"};
        return result;
    }
    if (!pulled) {
        result.failure = pulled.Failure();
        return result;  // committed: the batch stays held until the next pull settles it
    }
    result.closed = true;
    try {
        if (committed) {
            outbox.MarkReady(result.batchId);
        } else {
            outbox.SettleEmpty(scaleName);
        }
    } catch (const ChainError& e) {
        // The batch stays held in the outbox; the scale's next pull finds the scale closed and
        // makes it ready then.
        Log("scale " + scaleName + ": outbox: " + std::string(e.what()) + " after the closing (batch " + result.batchId +
            " is kept and goes at the next pull)");
    }
    return result;
}

}  // namespace kalto::chain
