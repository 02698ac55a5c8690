/*
 * Builds and checks the signed message that carries one sales batch. EncodeBatch signs the body as
 * a finished text and wraps it in an envelope; VerifyBatch opens the envelope, checks the
 * signature over that same text and only then parses it. The checks run from cheap to detailed,
 * and the first that fails sets why and returns nothing.
 */
#include "tools/chain/batch.hpp"

#include <algorithm>

#include "tools/chain/job_signature.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

namespace {
constexpr int BatchVersion = 1;
}

std::string EncodeBatch(const std::string& store, const std::string& outboxId, const SalesBatch& batch, const SigningKey& key) {
    std::string records = "[";
    for (std::size_t i = 0; i < batch.records.size(); ++i) {
        if (i) records += ",";
        records += batch.records[i];
    }
    records += "]";
    // The records are the outbox's compact JSON texts as they are; the rest is built around them.
    const nlohmann::json head = {{"v", BatchVersion},    {"batch", batch.id},  {"store", store},
                                 {"scale", batch.scale}, {"outbox", outboxId}, {"number", batch.number}};
    std::string body = head.dump();
    // Drops the closing brace of the dumped object so that the records can be appended as its last
    // member. The record texts are pasted in unparsed, so each must already be valid JSON.
    body.pop_back();
    body += ",\"records\":" + records + "}";
    // The body travels as a JSON string, not as a nested object: unescaping gives back the very
    // bytes that were signed, whereas dumping an object again could change key order or spacing.
    return nlohmann::json{{"body", body}, {"hmac", SignJob(key.secret, body)}, {"key", key.id}}.dump();
}

std::optional<ReceivedBatch> VerifyBatch(std::string_view topicStore, std::string_view payload, const StoreTrust& trust,
                                         std::size_t maxBytes, std::string& why) {
    // Checked before parsing, so an oversized payload costs no parse.
    if (payload.size() > maxBytes) {
        why = "larger than " + std::to_string(maxBytes) + " bytes (" + std::to_string(payload.size()) + ")";
        return std::nullopt;
    }
    if (!trust.keys || trust.keys->Empty()) {
        why = "no key for the store in the configuration";
        return std::nullopt;
    }
    const auto envelope = nlohmann::json::parse(payload, nullptr, false);
    if (!envelope.is_object() || !envelope.contains("body") || !envelope["body"].is_string() || !envelope.contains("hmac") ||
        !envelope["hmac"].is_string() || !envelope.contains("key") || !envelope["key"].is_string()) {
        why = "not a signed batch";
        return std::nullopt;
    }
    const SigningKey* key = trust.keys->Find(envelope["key"].get<std::string>());
    if (!key) {
        why = "signed with a key the head office does not have for the store";
        return std::nullopt;
    }
    const std::string body = envelope["body"].get<std::string>();
    if (!SignatureMatches(key->secret, body, envelope["hmac"].get<std::string>())) {
        why = "bad signature";
        return std::nullopt;
    }
    // The ordered variant keeps each record's keys in the order received; the plain json type
    // would sort them, and both the digest and the stored lines would change.
    const auto b = nlohmann::ordered_json::parse(body, nullptr, false);
    ReceivedBatch v;
    auto text = [&](const char* name) {
        return b.contains(name) && b[name].is_string() ? b[name].get<std::string>() : std::string();
    };
    // The type test must come first, because value() throws on anything but an object.
    if (!b.is_object() || b.value("v", 0) != BatchVersion) {
        why = "unknown batch version";
        return std::nullopt;
    }
    v.store = text("store");
    v.scale = text("scale");
    v.outbox = text("outbox");
    v.id = text("batch");
    if (v.store != topicStore) {
        why = "names store " + v.store;
        return std::nullopt;
    }
    if (!IsValidName(v.scale) || std::find(trust.scales.begin(), trust.scales.end(), v.scale) == trust.scales.end()) {
        why = "scale \"" + v.scale.substr(0, 64) + "\" is not one the store declared";
        return std::nullopt;
    }
    const bool hexOutbox = v.outbox.size() == 16 && v.outbox.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!hexOutbox || !b.contains("number") || !b["number"].is_number_integer() || b["number"].get<int64_t>() < 1) {
        why = "no outbox id or number";
        return std::nullopt;
    }
    v.number = b["number"].get<int64_t>();
    // The id must equal the one rebuilt from its parts, such as S001/deli1/9c1e44f0a2b3d5e6-17, so
    // an id cannot point to another store, scale or number than the fields do.
    if (v.id != v.store + "/" + v.scale + "/" + v.outbox + "-" + std::to_string(v.number)) {
        why = "the batch id does not match its store, scale, outbox and number";
        return std::nullopt;
    }
    if (!b.contains("records") || !b["records"].is_array()) {
        why = "no records";
        return std::nullopt;
    }
    for (const auto& r : b["records"])
        if (!r.is_object()) {
            why = "a record is not a JSON object";
            return std::nullopt;
        }
    v.records = b["records"];
    v.digest = Sha256Hex(v.records.dump());
    return v;
}

}  // namespace kalto::chain
