#pragma once
// A job from the head office to one store, and its signed envelope on the wire:
//   {"body": "<the job as JSON text>", "hmac": "<HMAC-SHA256 of body's bytes, hex>",
//    "key": "<id of the store's key that signed it>"}
// The body is signed as the exact text it is, so nothing depends on how JSON is re-written:
//   {"v":1, "id":"J20261223-130000-4f2a", "store":"S001", "kind":"items",
//    "scales":["deli1"] (empty: every scale of the store), "data":[...records...],
//    "seq":1798030800000000, "issued":"2026-12-23T13:00:00Z", "expires":"2026-12-30T13:00:00Z",
//    "full":true (items only, and only when set), "cancels":"J..." (a cancel only)}
// The store id inside the signed body keeps a job for one store from being replayed to another;
// the sequence number (rising per store) and the expiry keep an old job from being replayed to
// the same store: the agent runs only jobs above the highest number it accepted and before
// their expiry.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/chain/key_ring.hpp"

namespace kalto::chain {

enum class JobKind { Items, Hotkeys, Messages, NutritionTable, Nutrition, SalesPull, ItemsPull, Weight, Ping, Cancel };

// "items", "hotkeys", "messages", "nutrition-table", "nutrition", "sales", "items-pull",
// "weight", "ping", "cancel" (the agent drops the job `cancels` names when it has not started
// it, and says which it did).
const char* JobKindName(JobKind kind);
std::optional<JobKind> JobKindFromName(const std::string& name);
// The kinds that carry records to push.
bool JobCarriesData(JobKind kind);

struct Job {
    std::string id;
    std::string store;
    JobKind kind = JobKind::Ping;
    std::vector<std::string> scales;  // empty: all
    nlohmann::json data;              // the records for a push, else null
    int64_t seq = 0;                  // above every earlier job's of the store
    std::string issued;               // UTC, 2026-12-23T13:00:00Z
    std::string expires;              // UTC, same form: not run from then on
    // An items job: its records are the scale's whole list. Without `full` the agent sends only
    // what changed since the list it last verified on the scale (after reading a sample of the
    // scale's memory back); with it, or when that is not possible, the memory is cleared and the
    // whole list written.
    bool full = false;
    std::string cancels;  // a cancel: the job it takes back
};

// The records of a push as a job carries them: a non-empty JSON array of objects. Answers ""
// when they are, else what is wrong.
std::string CheckJobData(JobKind kind, const nlohmann::json& data);

std::string EncodeJob(const Job& job, const std::string& key);

// Why a received job is not run.
enum class JobRefusal { None, Malformed, BadSignature, OtherStore, Expired, OutOfOrder, OutboxUnreadable };
const char* JobRefusalText(JobRefusal refusal);

struct DecodedJob {
    JobRefusal refusal = JobRefusal::None;
    std::string detail;
    Job job;  // only when refusal is None (its id also when the signature was good but the rest not)
};

// Checks the signature (with the key the envelope names) before it reads anything in the body.
DecodedJob DecodeJob(const std::string& payload, const KeyRing& keys, const std::string& store);
DecodedJob DecodeJob(const std::string& payload, const std::string& key, const std::string& store);
// Whether the job's expiry has come (at the UTC time `now`, in the job's form).
bool JobExpired(const Job& job, const std::string& now);

// The id a job envelope's body names, read without trusting it (for the report of a refusal:
// the head office matches it against the jobs it sent that store); "" when there is none.
std::string UnverifiedJobId(const std::string& payload);

// A new job id: J + UTC date and time + random hex.
std::string NewJobId();
std::string UtcNow();
// UTC `seconds` from now, in the form of UtcNow.
std::string UtcIn(int64_t seconds);
// A sequence number for a job issued now: microseconds since 1970, so numbers rise with time
// without a counter to keep (a head office whose clock went back gets its jobs refused, and
// reported, rather than run out of order).
int64_t SequenceNow();

}  // namespace kalto::chain
