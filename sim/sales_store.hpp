#pragma once
// The simulated scale's sales: 128-byte wire records (codec/sale_wire_layout.hpp) in the order
// they were made. The sale count reports them, sale block requests (argument: block index)
// return two at a time, the sales closing empties the store.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/sale_wire_layout.hpp"

namespace kalto::sim {

// One sale in the scale's own terms, as the demo file and tests give it.
struct SimSale {
    int32_t userId = 0;
    int32_t pluCode = 0;
    int32_t unitPriceSteps = 0;
    int32_t totalPriceSteps = 0;
    int32_t weightUnit = 4;
    int32_t clerk = 0;
    int32_t weightSteps = 0;  // 0 to 65535
    // year, month, day, hour, minute
    std::array<int32_t, 5> saleTime{2024, 1, 1, 12, 0};
    std::array<int32_t, 5> onlineTime{2024, 1, 1, 12, 0};
    int32_t rebate = 0;
    int32_t quantity = 1;
    std::string name;  // 8-bit, in the scale's code page
};

using SaleWire = std::array<uint8_t, salewire::RecordSize>;

// The wire record of a sale.
SaleWire EncodeSale(const SimSale& sale);

struct SalesStore {
    std::vector<SaleWire> records;
    // When set, the count reply reports this instead of the number of records (tests of counts
    // the store does not hold).
    std::optional<int32_t> reportedCount;
    int32_t closings = 0;  // closing commands received
    // Every sale this store ever recorded, in order, also those a closing dropped since: the
    // scale's own ledger, which a fault campaign holds the host's files against.
    std::vector<SaleWire> ledger;

    void Add(const SimSale& sale) {
        records.push_back(EncodeSale(sale));
        ledger.push_back(records.back());
    }
};

// Reads a JSON array of sales for demos; each object may hold "UserID", "LFCode", "UnitPrice"
// and "TotalPrice" (currency units, two decimals), "WeightUnit", "Weight" (in that unit),
// "Clerk", "Rebate", "Quantity", "Name", "SaleTime" and "OnlineTime" ("YYYYMMDDHHMMSS").
// Appends them and answers true, or leaves the store alone and sets `error`.
bool LoadSalesJson(SalesStore& store, const std::string& path, std::string& error);

class Dispatcher;
void RegisterSalesHandlers(Dispatcher& dispatcher);

}  // namespace kalto::sim
