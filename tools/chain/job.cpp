/*
 * Turns jobs into signed text and back, and makes the ids, times and sequence numbers they carry.
 * EncodeJob writes the body once, signs that text and puts it into the envelope as a string;
 * DecodeJob checks the signature over the same string, then parses it and stops at the first field
 * that does not pass. Decoding checks that an expiry and a sequence number are there, but does not
 * compare them with the clock or with earlier jobs: JobExpired and the caller do that.
 */
#include "tools/chain/job.hpp"

#include <array>
#include <chrono>
#include <ctime>
#include <random>

#include "tools/chain/job_signature.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

namespace {

struct KindName {
    JobKind kind;
    const char* name;
};
// Serves both directions of the name lookup. A kind without a row would be sent as "?" and refused
// on arrival as an unknown kind.
constexpr std::array<KindName, 10> KindNames{{{JobKind::Items, "items"},
                                              {JobKind::Hotkeys, "hotkeys"},
                                              {JobKind::Messages, "messages"},
                                              {JobKind::NutritionTable, "nutrition-table"},
                                              {JobKind::Nutrition, "nutrition"},
                                              {JobKind::SalesPull, "sales"},
                                              {JobKind::ItemsPull, "items-pull"},
                                              {JobKind::Weight, "weight"},
                                              {JobKind::Ping, "ping"},
                                              {JobKind::Cancel, "cancel"}}};

// DecodeJob accepts exactly this value, so after a change here jobs and agents with different
// numbers no longer understand each other.
constexpr int JobVersion = 1;

}  // namespace

const char* JobKindName(JobKind kind) {
    for (const auto& k : KindNames)
        if (k.kind == kind) return k.name;
    return "?";
}

std::optional<JobKind> JobKindFromName(const std::string& name) {
    for (const auto& k : KindNames)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

// CheckJobData follows this list both ways: a kind named here needs records, and one left out must
// have null data.
bool JobCarriesData(JobKind kind) {
    return kind == JobKind::Items || kind == JobKind::Hotkeys || kind == JobKind::Messages ||
           kind == JobKind::NutritionTable || kind == JobKind::Nutrition;
}

// Stops at the first fault and counts records from 1, so a bad entry at index 0 is "record 1".
std::string CheckJobData(JobKind kind, const nlohmann::json& data) {
    if (!JobCarriesData(kind))
        return data.is_null() ? "" : "a " + std::string(JobKindName(kind)) + " job carries no records";
    if (!data.is_array()) return "the records must be a JSON array";
    if (data.empty()) return "the file holds no records";
    for (std::size_t i = 0; i < data.size(); ++i)
        if (!data[i].is_object()) return "record " + std::to_string(i + 1) + " is not a JSON object";
    return "";
}

std::string EncodeJob(const Job& job, const std::string& key) {
    nlohmann::json body = {{"v", JobVersion},       {"id", job.id},
                           {"store", job.store},    {"kind", JobKindName(job.kind)},
                           {"scales", job.scales},  {"data", job.data},
                           {"seq", job.seq},        {"issued", job.issued},
                           {"expires", job.expires}};
    // Written only when set; DecodeJob reads a missing "full" as false.
    if (job.full) body["full"] = true;
    if (job.kind == JobKind::Cancel) body["cancels"] = job.cancels;
    const std::string text = body.dump();
    // The body goes in as a JSON string, so parsing the envelope gives back the very bytes that
    // were signed. The key's id tells the receiver which of its keys to check with.
    return nlohmann::json{{"body", text}, {"hmac", SignJob(key, text)}, {"key", KeyIdOf(key)}}.dump();
}

const char* JobRefusalText(JobRefusal refusal) {
    switch (refusal) {
        case JobRefusal::None: return "accepted";
        case JobRefusal::Malformed: return "malformed job";
        case JobRefusal::BadSignature: return "bad signature";
        case JobRefusal::OtherStore: return "job for another store";
        case JobRefusal::Expired: return "expired";
        case JobRefusal::OutOfOrder: return "older than the last job";
        case JobRefusal::OutboxUnreadable: return "outbox not usable";
    }
    return "?";
}

DecodedJob DecodeJob(const std::string& payload, const std::string& key, const std::string& store) {
    return DecodeJob(payload, KeyRing({key}), store);
}

// Times in the fixed UTC form sort as text the way they sort in time. The expiry second itself
// already counts as expired.
bool JobExpired(const Job& job, const std::string& now) { return job.expires <= now; }

DecodedJob DecodeJob(const std::string& payload, const KeyRing& keys, const std::string& store) {
    DecodedJob out;
    // Parsing without exceptions gives a discarded value for bad JSON, which is not an object and
    // so fails the check below.
    const auto envelope = nlohmann::json::parse(payload, nullptr, false);
    if (!envelope.is_object() || !envelope.contains("body") || !envelope["body"].is_string() || !envelope.contains("hmac") ||
        !envelope["hmac"].is_string()) {
        out.refusal = JobRefusal::Malformed;
        out.detail = "not a signed job envelope";
        return out;
    }
    const std::string body = envelope["body"].get<std::string>();
    const std::string hmac = envelope["hmac"].get<std::string>();
    bool signedWell = false;
    // A named key must be one the store holds, and the others are not tried in its place. Only an
    // envelope without a "key" field is checked against each key in turn, until one matches.
    if (envelope.contains("key")) {
        const SigningKey* key = envelope["key"].is_string() ? keys.Find(envelope["key"].get<std::string>()) : nullptr;
        if (!key) {
            out.refusal = JobRefusal::BadSignature;
            out.detail = "signed with a key this store does not have";
            return out;
        }
        signedWell = SignatureMatches(key->secret, body, hmac);
    } else {
        for (const auto& k : keys.Keys()) signedWell = signedWell || SignatureMatches(k.secret, body, hmac);
    }
    if (!signedWell) {
        out.refusal = JobRefusal::BadSignature;
        out.detail = "the job's HMAC does not match this store's key";
        return out;
    }
    const auto j = nlohmann::json::parse(body, nullptr, false);
    // Set ahead for the checks that follow, so a return needs only its detail. The refusal becomes
    // None at the very end, once every field has passed.
    out.refusal = JobRefusal::Malformed;
    if (!j.is_object() || j.value("v", 0) != JobVersion) {
        out.detail = "unknown job version";
        return out;
    }
    out.job.id = j.value("id", std::string());
    if (!IsValidName(out.job.id)) {
        out.detail = "bad job id";
        // A bad id is cleared so that it reaches no report or lookup. A good one stays in the
        // result even when a later field fails, so the refusal can name its job.
        out.job.id.clear();
        return out;
    }
    out.job.store = j.value("store", std::string());
    if (out.job.store != store) {
        out.refusal = JobRefusal::OtherStore;
        out.detail = "the job names store " + out.job.store;
        return out;
    }
    const auto kind = JobKindFromName(j.value("kind", std::string()));
    if (!kind) {
        out.detail = "unknown job kind";
        return out;
    }
    out.job.kind = *kind;
    // A job without "scales" leaves the list empty, which means every scale of the store.
    if (j.contains("scales")) {
        if (!j["scales"].is_array()) {
            out.detail = "scales must be an array";
            return out;
        }
        for (const auto& s : j["scales"]) {
            if (!s.is_string() || !IsValidName(s.get<std::string>())) {
                out.detail = "bad scale name";
                return out;
            }
            out.job.scales.push_back(s.get<std::string>());
        }
    }
    // A missing "data" becomes null: right for a ping, and refused by CheckJobData for a kind that
    // carries records.
    out.job.data = j.contains("data") ? j["data"] : nlohmann::json();
    out.detail = CheckJobData(out.job.kind, out.job.data);
    if (!out.detail.empty()) return out;
    // Only a real JSON true counts; 1 or "true" leaves the job a delta.
    out.job.full = j.contains("full") && j["full"].is_boolean() && j["full"].get<bool>();
    if (out.job.kind == JobKind::Cancel) {
        out.job.cancels = j.value("cancels", std::string());
        if (!IsValidName(out.job.cancels)) {
            out.detail = "a cancel names no job";
            return out;
        }
    }
    out.job.issued = j.value("issued", std::string());
    out.job.expires = j.value("expires", std::string());
    out.job.seq = j.contains("seq") && j["seq"].is_number_integer() ? j["seq"].get<int64_t>() : 0;
    // 20 is the length of "2026-12-23T13:00:00Z", the form JobExpired's text comparison relies on.
    // A missing or non-integer sequence number was read as 0 and is refused here.
    if (out.job.seq <= 0 || out.job.expires.size() != 20) {
        out.detail = "no sequence number or expiry";
        return out;
    }
    out.refusal = JobRefusal::None;
    return out;
}

std::string UnverifiedJobId(const std::string& payload) {
    const auto envelope = nlohmann::json::parse(payload, nullptr, false);
    if (!envelope.is_object() || !envelope.contains("body") || !envelope["body"].is_string()) return "";
    const auto body = nlohmann::json::parse(envelope["body"].get<std::string>(), nullptr, false);
    const std::string id = body.is_object() && body.contains("id") && body["id"].is_string() ? body["id"].get<std::string>()
                                                                                             : "";
    // The text is unsigned input, so only an id in the form of a valid name is passed on.
    return IsValidName(id) ? id : "";
}

namespace {
std::string UtcFormatted(const char* format, int64_t offsetSeconds = 0) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) +
                            static_cast<std::time_t>(offsetSeconds);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // The longest format used here gives 20 characters. A result that does not fit would leave the
    // buffer's contents undefined, so a longer format needs a larger one.
    char text[40];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}
}  // namespace

std::string UtcNow() { return UtcFormatted("%Y-%m-%dT%H:%M:%SZ"); }

std::string UtcIn(int64_t seconds) { return UtcFormatted("%Y-%m-%dT%H:%M:%SZ", seconds); }

int64_t SequenceNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string NewJobId() {
    std::random_device random;
    char hex[16];
    // Eight digits with leading zeros keep ids the same length: 0x4f2a gives
    // "J20261223-130000-00004f2a". The random part tells apart jobs made in the same second.
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
    return UtcFormatted("J%Y%m%d-%H%M%S-") + hex;
}

}  // namespace kalto::chain
