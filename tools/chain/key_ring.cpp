/*
 * Reads a store's key file into an ordered ring and finds keys by an id computed from the secret.
 * ReadKeyRing refuses a file without keys, so a ring it returns has a first key for Signing(); a
 * default-made ring has none.
 */
#include "tools/chain/key_ring.hpp"

#include <fstream>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/job_signature.hpp"

namespace kalto::chain {

std::string KeyIdOf(std::string_view secret) { return Sha256Hex("kalto key id:" + std::string(secret)).substr(0, 16); }

KeyRing::KeyRing(std::vector<std::string> secrets) {
    // Braced initialisers run left to right, so the id is computed before the secret is moved
    // away.
    for (auto& s : secrets) keys.push_back({KeyIdOf(s), std::move(s)});
}

// The pointer leads into the ring's own vector and must not outlive the ring.
const SigningKey* KeyRing::Find(std::string_view id) const {
    for (const auto& k : keys)
        if (k.id == id) return &k;
    return nullptr;
}

KeyRing ReadKeyRing(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ChainError("cannot read the key file " + path);
    std::vector<std::string> secrets;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.size() < MinKeyLength)
            throw ChainError("a key in " + path + " is shorter than " + std::to_string(MinKeyLength) +
                             " characters (make one with: openssl rand -hex 32)");
        secrets.push_back(std::move(line));
    }
    if (secrets.empty()) throw ChainError("the key file " + path + " holds no key");
    return KeyRing(std::move(secrets));
}

}  // namespace kalto::chain
