// The head office's receipt: which receipts make a store forget a batch. A forged one would
// lose sales, so anything but the head office's signature over this store's batch is nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/chain/job_signature.hpp"
#include "tools/chain/receipt.hpp"

namespace kalto::chain {
namespace {

TEST(Receipt, OnlyTheStoresOwnSignatureOverItsOwnBatchCounts) {
    const std::string good = ReceiptPayload("key-S1", "S1/deli1/7");
    EXPECT_EQ(ReceiptBatch(good, "key-S1", "S1"), std::optional<std::string>("S1/deli1/7"));

    auto withBatch = [](std::string payload, const std::string& batch) {
        auto j = nlohmann::json::parse(payload);
        j["batch"] = batch;
        return j.dump();
    };
    const struct {
        const char* what;
        std::string payload;
        std::string store;
    } refused[] = {
        {"another store's key", ReceiptPayload("key-S2", "S1/deli1/7"), "S1"},
        {"the signature of another batch", withBatch(good, "S1/deli1/8"), "S1"},
        {"a batch of another store, signed with its key", ReceiptPayload("key-S1", "S2/deli1/7"), "S1"},
        {"a store id that only begins the batch's", ReceiptPayload("key-S1", "S10/deli1/7"), "S1"},
        {"the bare id signed with the right key",
         nlohmann::json{{"batch", "S1/deli1/7"}, {"hmac", SignJob("key-S1", "S1/deli1/7")}}.dump(), "S1"},
        {"no signature", R"({"batch":"S1/deli1/7"})", "S1"},
        {"not JSON", "S1/deli1/7", "S1"},
        {"a number for the batch", R"({"batch":7,"hmac":"00"})", "S1"},
    };
    for (const auto& r : refused) EXPECT_FALSE(ReceiptBatch(r.payload, "key-S1", r.store).has_value()) << r.what;
}

}  // namespace
}  // namespace kalto::chain
