#pragma once
// A sales batch on the wire, signed by the store like a job:
//   {"body": "<the batch as JSON text>", "hmac": "<HMAC-SHA256 of body's bytes, hex>",
//    "key": "<id of the store's key that signed it>"}
//   body: {"v":1, "batch":"S001/deli1/9c1e44f0a2b3d5e6-17", "store":"S001", "scale":"deli1",
//          "outbox":"9c1e44f0a2b3d5e6", "number":17, "records":[sale, ...]}
// VerifyBatch is the head office's gate in front of whatever stores batches (files, a
// database): the size, the signature with the store's key, the store (the topic's), the scale
// (one the store declared) and the shape, all before anything is written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/chain/batch_store.hpp"
#include "tools/chain/key_ring.hpp"
#include "tools/chain/outbox.hpp"

namespace kalto::chain {

// The largest batch message taken (a full scale's sales are a few megabytes).
inline constexpr std::size_t DefaultMaxBatchBytes = 16u << 20;

std::string EncodeBatch(const std::string& store, const std::string& outboxId, const SalesBatch& batch, const SigningKey& key);

// What the head office knows of one store: its keys and the scales it declared.
struct StoreTrust {
    const KeyRing* keys = nullptr;
    std::vector<std::string> scales;
};

// The batch when every check passed, else nothing and `why` says which failed.
std::optional<ReceivedBatch> VerifyBatch(std::string_view topicStore, std::string_view payload, const StoreTrust& trust,
                                         std::size_t maxBytes, std::string& why);

}  // namespace kalto::chain
