#pragma once
// A store's signing keys, so a key can be rotated store by store. The key file has one key a
// line (blank lines and '#' comments skipped); the first line signs, every line is accepted.
// Each key has an id, derived from the key itself (the first 16 hex digits of SHA-256 over
// "kalto key id:" and the key), that jobs, batches and receipts name, so the receiver picks the
// key without trying them all and a rotation needs no new setting:
//   1. the store's file gets the new key as a second line (the store accepts both);
//   2. the head office's file of that store gets the new key first (it signs with it, accepts both);
//   3. the store's file gets the new key first; 4. the old key leaves both files.
#include <string>
#include <string_view>
#include <vector>

namespace kalto::chain {

// Keys shorter than this are refused (a job key is 64 hex digits from `openssl rand -hex 32`).
inline constexpr std::size_t MinKeyLength = 32;

struct SigningKey {
    std::string id;
    std::string secret;
};

std::string KeyIdOf(std::string_view secret);

class KeyRing {
public:
    KeyRing() = default;
    explicit KeyRing(std::vector<std::string> secrets);
    // The key that signs (the file's first).
    const SigningKey& Signing() const { return keys.front(); }
    // The key of that id, or null.
    const SigningKey* Find(std::string_view id) const;
    const std::vector<SigningKey>& Keys() const { return keys; }
    bool Empty() const { return keys.empty(); }

private:
    std::vector<SigningKey> keys;
};

// Throws ChainError naming the file (never a key) when it cannot be read, holds no key, or a
// key is shorter than MinKeyLength.
KeyRing ReadKeyRing(const std::string& path);

}  // namespace kalto::chain
