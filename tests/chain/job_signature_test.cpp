// The signed job envelope: the HMAC itself against a published test vector, and which received
// jobs an agent refuses.
#include <gtest/gtest.h>

#include "tools/chain/job.hpp"
#include "tools/chain/job_signature.hpp"

namespace kalto::chain {
namespace {

// Checks job signing from the bare HMAC up to accepting or refusing a received payload. EncodeJob
// wraps a job in a JSON envelope: the job as text under body, its signature under hmac, and the
// signing key's id under key. DecodeJob takes the payload, one key or a KeyRing, and the receiving
// store's name, and returns the job with a refusal and a detail text. Refusal cases alter a good
// job or its envelope, or sign a hand-written body, to show which refusal each error gives.
TEST(JobSignature, MatchesTheHmacSha256TestVector) {
    // RFC 4231, test case 2.
    EXPECT_EQ(SignJob("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_TRUE(SignatureMatches("Jefe", "what do ya want for nothing?",
                                 "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    // Only the last hex digit differs, 4 in place of 3. The check after it passes the first eight
    // digits of the right signature: a matching prefix is not enough.
    EXPECT_FALSE(SignatureMatches("Jefe", "what do ya want for nothing?",
                                  "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3844"));
    EXPECT_FALSE(SignatureMatches("Jefe", "what do ya want for nothing?", "5bdcc146"));
}

// Gives a job that DecodeJob accepts, as the base for the refusal cases. Its records must be a
// JSON array, seq must not be 0 and expires must not be empty, or the job is refused as malformed.
Job SampleJob() {
    Job j;
    j.id = "J1";
    j.store = "S001";
    j.kind = JobKind::Hotkeys;
    j.scales = {"deli1"};
    j.data = nlohmann::json::parse(R"([{"Key":1,"PLU":1001}])");
    j.seq = 1798030800000000;
    j.issued = "2026-12-23T13:00:00Z";
    j.expires = "2026-12-30T13:00:00Z";
    return j;
}

TEST(JobSignature, AGoodJobDecodesWhole) {
    const auto d = DecodeJob(EncodeJob(SampleJob(), "key-S001"), "key-S001", "S001");
    ASSERT_EQ(d.refusal, JobRefusal::None) << d.detail;
    EXPECT_EQ(d.job.id, "J1");
    EXPECT_EQ(d.job.kind, JobKind::Hotkeys);
    EXPECT_EQ(d.job.scales, std::vector<std::string>{"deli1"});
    EXPECT_EQ(d.job.data, SampleJob().data);
    EXPECT_EQ(d.job.seq, SampleJob().seq);
    EXPECT_EQ(d.job.expires, "2026-12-30T13:00:00Z");
}

// Re-signs a changed body with a key, so a case reaches the check after the signature.
std::string Resigned(const std::string& body, const std::string& key) {
    // The signature covers the exact text of body, so body stays a string; as a nested object it
    // could be written out differently and no longer match.
    return nlohmann::json{{"body", body}, {"hmac", SignJob(key, body)}}.dump();
}

TEST(JobSignature, RefusesWhatWasNotSignedByThisStoresKey) {
    const std::string good = EncodeJob(SampleJob(), "key-S001");
    auto tampered = nlohmann::json::parse(good);
    std::string body = tampered["body"];
    // Changes the PLU from 1001 to 1002 and leaves hmac alone. The body is still valid JSON, so
    // the signature is what gives the change away.
    body.replace(body.find("1001"), 4, "1002");
    tampered["body"] = body;
    Job other = SampleJob();
    other.store = "S002";
    Job noData = SampleJob();
    noData.data = nlohmann::json::object();
    Job pingWithData = SampleJob();
    pingWithData.kind = JobKind::Ping;
    Job noSequence = SampleJob();
    noSequence.seq = 0;
    Job noExpiry = SampleJob();
    noExpiry.expires.clear();
    auto namingKey = [&](const std::string& keyId) {
        auto j = nlohmann::json::parse(EncodeJob(SampleJob(), "key-S001"));
        // The key id lies outside the signed body, so hmac is still right for key-S001. The job is
        // refused all the same: a named id must belong to a key the store holds.
        j["key"] = keyId;
        return j.dump();
    };

    struct Case {
        const char* what;
        std::string payload;
        JobRefusal refusal;
    };
    // Malformed covers unreadable envelopes as well as correctly signed bodies with unacceptable
    // content. The OtherStore case is signed with this store's own key, so the store name is
    // checked apart from the signature.
    const std::vector<Case> cases = {
        {"another store's key", EncodeJob(SampleJob(), "key-S002"), JobRefusal::BadSignature},
        {"a body changed after signing", tampered.dump(), JobRefusal::BadSignature},
        {"no signature", nlohmann::json{{"body", tampered["body"]}}.dump(), JobRefusal::Malformed},
        {"not JSON", "items please", JobRefusal::Malformed},
        {"signed for another store with this key", EncodeJob(other, "key-S001"), JobRefusal::OtherStore},
        {"records not an array", EncodeJob(noData, "key-S001"), JobRefusal::Malformed},
        {"records on a ping", EncodeJob(pingWithData, "key-S001"), JobRefusal::Malformed},
        {"an unknown version", Resigned(R"({"v":2,"id":"J1","store":"S001","kind":"ping"})", "key-S001"),
         JobRefusal::Malformed},
        {"an unknown kind", Resigned(R"({"v":1,"id":"J1","store":"S001","kind":"reboot"})", "key-S001"), JobRefusal::Malformed},
        {"a job id with a topic wildcard", Resigned(R"({"v":1,"id":"J/#","store":"S001","kind":"ping"})", "key-S001"),
         JobRefusal::Malformed},
        {"no sequence number", EncodeJob(noSequence, "key-S001"), JobRefusal::Malformed},
        {"no expiry", EncodeJob(noExpiry, "key-S001"), JobRefusal::Malformed},
        {"a key id the store does not have", namingKey("00112233aabbccdd"), JobRefusal::BadSignature},
        {"the key id of another key", namingKey(KeyIdOf("key-S002")), JobRefusal::BadSignature},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeJob(c.payload, "key-S001", "S001").refusal, c.refusal) << c.what;
}

// A store whose key is being replaced takes jobs signed with either key of its ring, each by
// the key id the job names; the id comes from the key, so nothing else has to be set.
TEST(JobSignature, EveryKeyOfTheStoresRingIsAcceptedByItsId) {
    // Order matters: Signing returns the first key, so the new one goes in front, while the old
    // one is still accepted for checking.
    const KeyRing ring({"new-key-of-S001-0123456789abcdef", "old-key-of-S001-0123456789abcdef"});
    EXPECT_EQ(ring.Signing().secret, "new-key-of-S001-0123456789abcdef");
    EXPECT_NE(ring.Keys()[0].id, ring.Keys()[1].id);
    EXPECT_EQ(ring.Keys()[0].id, KeyIdOf("new-key-of-S001-0123456789abcdef"));
    for (const auto& k : ring.Keys()) {
        const auto d = DecodeJob(EncodeJob(SampleJob(), k.secret), ring, "S001");
        EXPECT_EQ(d.refusal, JobRefusal::None) << d.detail;
    }
    EXPECT_EQ(DecodeJob(EncodeJob(SampleJob(), "a-third-key-0123456789abcdef0123"), ring, "S001").refusal,
              JobRefusal::BadSignature);
    // An envelope without a key id (an older head office) is checked against every key.
    auto old = nlohmann::json::parse(EncodeJob(SampleJob(), ring.Keys()[1].secret));
    // The id can be erased without signing again, as it is not part of the body. The job was
    // signed with the ring's second key, so the check has to go on past the first.
    old.erase("key");
    EXPECT_EQ(DecodeJob(old.dump(), ring, "S001").refusal, JobRefusal::None);
}

}  // namespace
}  // namespace kalto::chain
