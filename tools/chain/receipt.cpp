/*
 * Builds receipts as JSON text and checks arriving ones for shape, store and signature in that
 * order, giving the batch id only when all three hold; the single-key check goes through a ring of
 * one key.
 */
#include "tools/chain/receipt.hpp"

#include <nlohmann/json.hpp>

#include "tools/chain/job_signature.hpp"

namespace kalto::chain {

namespace {
// What is signed: a receipt's signature can never pass for a job's (a job body is JSON).
std::string Signed(std::string_view batch) { return "receipt:" + std::string(batch); }
}  // namespace

std::string ReceiptPayload(std::string_view key, std::string_view batch) {
    return nlohmann::json{{"batch", std::string(batch)}, {"hmac", SignJob(key, Signed(batch))}, {"key", KeyIdOf(key)}}.dump();
}

std::optional<std::string> ReceiptBatch(std::string_view payload, std::string_view key, std::string_view store) {
    return ReceiptBatch(payload, KeyRing({std::string(key)}), store);
}

std::optional<std::string> ReceiptBatch(std::string_view payload, const KeyRing& keys, std::string_view store) {
    const auto r = nlohmann::json::parse(payload, nullptr, false);
    if (!r.is_object() || !r.contains("batch") || !r["batch"].is_string() || !r.contains("hmac") || !r["hmac"].is_string())
        return std::nullopt;
    const std::string batch = r["batch"].get<std::string>();
    // The slash ends the store name: without it, store S1 would also accept a batch of S12.
    if (batch.rfind(std::string(store) + "/", 0) != 0) return std::nullopt;
    const std::string hmac = r["hmac"].get<std::string>();
    for (const auto& k : keys.Keys()) {
        // A receipt that names a key is tried against that key alone; one without a name is tried
        // against each key in the ring.
        if (r.contains("key") && r["key"] != k.id) continue;
        if (SignatureMatches(k.secret, Signed(batch), hmac)) return batch;
    }
    return std::nullopt;
}

}  // namespace kalto::chain
