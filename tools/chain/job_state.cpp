/*
 * Packs a store's state report into a signed JSON envelope and unpacks it again with its checks.
 * The state is turned into text first and travels as a string inside the envelope, so the receiver
 * computes the HMAC over the very bytes the sender signed. VerifyJobState goes in order through
 * the envelope's shape, the key and signature, the version, the topic and the state; the first
 * check that fails fills `why` and ends it.
 */
#include "tools/chain/job_state.hpp"

#include <nlohmann/json.hpp>

#include "tools/chain/job_signature.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

namespace {
constexpr int StateVersion = 1;
}

std::string EncodeJobState(const JobStateReport& report, const SigningKey& key) {
    nlohmann::json body = {
        {"v", StateVersion}, {"store", report.store}, {"job", report.job}, {"state", report.state}, {"at", report.at}};
    if (!report.detail.empty()) body["detail"] = report.detail;
    const std::string text = body.dump();
    return nlohmann::json{{"body", text}, {"hmac", SignJob(key.secret, text)}, {"key", key.id}}.dump();
}

std::optional<JobStateReport> VerifyJobState(std::string_view topicStore, std::string_view topicJob,
                                             std::string_view payload, const KeyRing& keys, std::string& why) {
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so fails
    // the shape check below.
    const auto envelope = nlohmann::json::parse(payload, nullptr, false);
    if (!envelope.is_object() || !envelope.contains("body") || !envelope["body"].is_string() || !envelope.contains("hmac") ||
        !envelope["hmac"].is_string() || !envelope.contains("key") || !envelope["key"].is_string()) {
        why = "not a signed state";
        return std::nullopt;
    }
    const SigningKey* key = keys.Find(envelope["key"].get<std::string>());
    const std::string body = envelope["body"].get<std::string>();
    if (!key || !SignatureMatches(key->secret, body, envelope["hmac"].get<std::string>())) {
        why = "bad signature";
        return std::nullopt;
    }
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object() || j.value("v", 0) != StateVersion) {
        why = "unknown state version";
        return std::nullopt;
    }
    JobStateReport r{j.value("store", std::string()), j.value("job", std::string()), j.value("state", std::string()),
                     j.value("at", std::string()), j.value("detail", std::string())};
    // The signature covers the body but not the topic, so a validly signed report published again
    // under another job's topic is caught only here.
    if (r.store != topicStore || r.job != topicJob) {
        why = "names another store or job than its topic";
        return std::nullopt;
    }
    if (r.state != "delivered" && r.state != "running" && r.state != "cancelled") {
        why = "unknown state \"" + r.state + "\"";
        return std::nullopt;
    }
    return r;
}

std::string JobOfStateTopic(std::string_view topic) {
    const std::string store = StoreOfTopic(topic);
    if (store.empty()) return {};
    // An empty job leaves just the part before the job's name, in the header's layout
    // "kalto/v1/stores/S001/states/" for S001.
    const std::string prefix = StateTopic(store, "");
    if (topic.substr(0, prefix.size()) != prefix) return {};
    const std::string job(topic.substr(prefix.size()));
    return IsValidName(job) ? job : std::string();
}

}  // namespace kalto::chain
