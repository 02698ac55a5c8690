#pragma once
// The per-store signature of a job: HMAC-SHA256 of the job's exact bytes with the store's key,
// as 64 lower-case hex digits.
#include <string>
#include <string_view>

namespace kalto::chain {

std::string SignJob(std::string_view key, std::string_view body);
// Compares in constant time, so a forger learns nothing from how long a refusal takes.
bool SignatureMatches(std::string_view key, std::string_view body, std::string_view signature);
// SHA-256 of the text as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view text);

}  // namespace kalto::chain
