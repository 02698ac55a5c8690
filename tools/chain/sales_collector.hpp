#pragma once
// One sales collection from one scale: the scale's records go into the outbox in one committed
// transaction before the scale is told to close (drop) them. A pull that fails before the
// commit leaves the scale untouched; a closing that is not confirmed leaves the batch held
// (Outbox settles it at the next pull).
#include <cstdint>
#include <optional>
#include <string>

#include "tools/chain/outbox.hpp"
#include "tools/chain/scale_port.hpp"

namespace kalto::chain {

struct CollectResult {
    std::optional<ScaleFailure> failure;  // why the collection did not complete
    int32_t records = 0;                  // records stored in the outbox by this collection
    std::string batchId;                  // empty when the scale had no sales
    bool closed = false;                  // the scale confirmed the closing
};

CollectResult CollectSales(ScalePort& scale, Outbox& outbox, const std::string& scaleName);

}  // namespace kalto::chain
