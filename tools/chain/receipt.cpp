/*
 * Builds and checks receipts; both directions sign through the same helper, so a change to its
 * text makes receipts from the other form fail.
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
    return nlohmann::json{{"batch", std::string(batch)}, {"hmac", SignJob(key, Signed(batch))}}.dump();
}

std::optional<std::string> ReceiptBatch(std::string_view payload, std::string_view key, std::string_view store) {
    // Parsing without exceptions turns bad JSON into a discarded value, which is_object rejects
    // below.
    const auto r = nlohmann::json::parse(payload, nullptr, false);
    if (!r.is_object() || !r.contains("batch") || !r["batch"].is_string() || !r.contains("hmac") || !r["hmac"].is_string())
        return std::nullopt;
    const std::string batch = r["batch"].get<std::string>();
    // The added slash keeps store S1 from accepting a batch of S10.
    if (batch.rfind(std::string(store) + "/", 0) != 0) return std::nullopt;
    if (!SignatureMatches(key, Signed(batch), r["hmac"].get<std::string>())) return std::nullopt;
    return batch;
}

}  // namespace kalto::chain
