#pragma once
// A job from the head office to one store, and its signed envelope on the wire:
//   {"body": "<the job as JSON text>", "hmac": "<HMAC-SHA256 of body's bytes, hex>"}
// The body is signed as the exact text it is, so nothing depends on how JSON is re-written:
//   {"v":1, "id":"J20261223-130000-4f2a", "store":"S001", "kind":"items",
//    "scales":["deli1"] (empty: every scale of the store), "data":[...records...],
//    "issued":"2026-12-23T13:00:00Z"}
// The store id inside the signed body keeps a job for one store from being replayed to another.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kalto::chain {

enum class JobKind { Items, Hotkeys, Messages, NutritionTable, Nutrition, SalesPull, ItemsPull, Weight, Ping };

// "items", "hotkeys", "messages", "nutrition-table", "nutrition", "sales", "items-pull",
// "weight", "ping".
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
    std::string issued;
};

// The records of a push as a job carries them: a non-empty JSON array of objects. Answers ""
// when they are, else what is wrong.
std::string CheckJobData(JobKind kind, const nlohmann::json& data);

std::string EncodeJob(const Job& job, const std::string& key);

// Why a received job is not run.
enum class JobRefusal { None, Malformed, BadSignature, OtherStore };
const char* JobRefusalText(JobRefusal refusal);

struct DecodedJob {
    JobRefusal refusal = JobRefusal::None;
    std::string detail;
    Job job;  // only when refusal is None (its id also when the signature was good but the rest not)
};

// Checks the signature before it reads anything in the body.
DecodedJob DecodeJob(const std::string& payload, const std::string& key, const std::string& store);

// The id a job envelope's body names, read without trusting it (for the report of a refusal:
// the head office matches it against the jobs it sent that store); "" when there is none.
std::string UnverifiedJobId(const std::string& payload);

// A new job id: J + UTC date and time + random hex.
std::string NewJobId();
std::string UtcNow();

}  // namespace kalto::chain
