/*
 * Turns keyed and plain digests into lower-case hex text, and checks a received signature by
 * computing it again. SignJob and Sha256Hex both end in HexOf, so their digests have one form, and
 * SignatureMatches goes through SignJob, so signer and checker cannot drift apart. A failing
 * OpenSSL call becomes a ChainError.
 */
#include "tools/chain/job_signature.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "tools/chain/chain_error.hpp"

namespace kalto::chain {

namespace {
std::string HexOf(const unsigned char* digest, unsigned int length) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: the byte 0xA7 gives "a7".
        out.push_back(Hex[digest[i] >> 4]);
        out.push_back(Hex[digest[i] & 15]);
    }
    return out;
}
}  // namespace

std::string SignJob(std::string_view key, std::string_view body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(body.data()),
              body.size(), digest, &length))
        throw ChainError("HMAC-SHA256 failed");
    return HexOf(digest, length);
}

std::string Sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr)) throw ChainError("SHA-256 failed");
    return HexOf(digest, length);
}

bool SignatureMatches(std::string_view key, std::string_view body, std::string_view signature) {
    const std::string expected = SignJob(key, body);
    // CRYPTO_memcmp reads expected.size() bytes from both sides, so a shorter signature has to be
    // turned away before it.
    if (signature.size() != expected.size()) return false;
    return CRYPTO_memcmp(expected.data(), signature.data(), expected.size()) == 0;
}

}  // namespace kalto::chain
