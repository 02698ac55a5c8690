#pragma once
// A store's word on where one of its jobs stands before the job's results come, signed with the
// store's key like a sales batch (the head office takes only what the store's key signed):
//   topic kalto/v1/stores/{store}/states/{job}, QoS 1, retained (the newest state stays)
//   {"body": "<state JSON text>", "hmac": "<HMAC-SHA256 of body's bytes, hex>", "key": "<key id>"}
//   body: {"v":1, "store":"S001", "job":"J...", "state":"delivered", "at":"2026-12-23T13:00:01Z",
//          "detail":"..."}
// delivered: stored in the agent's outbox to run; running: started on the scales; cancelled:
// dropped before it ran, at the head office's signed cancel.
#include <optional>
#include <string>
#include <string_view>

#include "tools/chain/key_ring.hpp"

namespace kalto::chain {

struct JobStateReport {
    std::string store, job, state, at, detail;
};

std::string EncodeJobState(const JobStateReport& report, const SigningKey& key);

// The report when it is signed with one of the store's keys and names the store and the job of
// its topic, with a state of the three; else nothing and `why` says what is wrong.
std::optional<JobStateReport> VerifyJobState(std::string_view topicStore, std::string_view topicJob,
                                             std::string_view payload, const KeyRing& keys, std::string& why);

// The job of a state topic ("" when the topic is not one).
std::string JobOfStateTopic(std::string_view topic);

}  // namespace kalto::chain
