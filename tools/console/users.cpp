/*
 * Stores users with salted scrypt hashes and checks passwords against them. A UserStore reads its
 * file once, when made; Find then answers from memory, while Put hashes the password, then changes
 * memory and rewrites the file under the mutex. PasswordMatches needs just the hash text, so it
 * runs outside the store's lock. HashPassword and Save write the formats that PasswordMatches and
 * the constructor read, so both sides have to change together.
 */
#include "tools/console/users.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kalto::console {
namespace {

// scrypt's cost: 2^15 blocks of 8 x 128 bytes (32 MiB), one lane: about 0.1 s a login.
constexpr uint64_t CostN = 1u << 15, BlockR = 8, LanesP = 1;
// Raising either makes stored hashes stop matching, because they are decoded to these sizes.
constexpr std::size_t SaltBytes = 16, HashBytes = 32;
// OpenSSL refuses parameters that need more than this. The cost above takes 128 x 8 x 32768 bytes,
// 32 MiB; doubling CostN would go just over the limit, so this has to rise with it.
constexpr uint64_t MaxMemory = 64u * 1024 * 1024;

std::string Base64(const unsigned char* data, std::size_t n) {
    // Four characters for three bytes, rounded up, and one more for the NUL that EVP_EncodeBlock
    // writes: 16 bytes need 24 + 1. The resize below cuts the NUL off.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// Gives exactly `expected` bytes, or nothing when the text is malformed or too short. A 16-byte
// salt arrives as 24 characters, which decode to 18 bytes, so a longer result is normal.
std::optional<std::vector<unsigned char>> Unbase64(const std::string& text, std::size_t expected) {
    std::vector<unsigned char> out(3 * ((text.size() + 3) / 4) + 1);
    const int len = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()));
    if (len < 0 || static_cast<std::size_t>(len) < expected) return std::nullopt;
    out.resize(expected);  // the decoder counts the padding's zero bytes too
    return out;
}

bool Scrypt(const std::string& password, const unsigned char* salt, std::size_t saltLen, uint64_t n, uint64_t r, uint64_t p,
            unsigned char* out, std::size_t outLen) {
    return EVP_PBE_scrypt(password.data(), password.size(), salt, saltLen, n, r, p, MaxMemory, out, outLen) == 1;
}

// Two separators in a row give an empty part, but one at the very end adds none. A user line with
// a doubled space therefore has four parts and is refused.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

}  // namespace

std::optional<Role> RoleFromName(const std::string& name) {
    if (name == "viewer") return Role::Viewer;
    if (name == "manager") return Role::Manager;
    if (name == "engineer") return Role::Engineer;
    return std::nullopt;
}

std::string RoleName(Role role) {
    switch (role) {
        case Role::Viewer: return "viewer";
        case Role::Manager: return "manager";
        case Role::Engineer: break;
    }
    // Engineer leaves the switch and ends here. A role added to the enum needs its own case, or it
    // would be saved as engineer.
    return "engineer";
}

// These rules protect the users file: without spaces a name stays one field, and without '#' its
// line cannot be taken for a comment.
bool ValidUserName(const std::string& name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        // The cast matters because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

std::string HashPassword(const std::string& password) {
    unsigned char salt[SaltBytes];
    unsigned char hash[HashBytes];
    if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes from the system");
    if (!Scrypt(password, salt, sizeof salt, CostN, BlockR, LanesP, hash, sizeof hash))
        throw std::runtime_error("scrypt failed");
    // Reads scrypt$32768$8$1$, then 24 characters of salt, a $ and 44 characters of hash. Base64
    // has no $ or space, so both splits stay unambiguous.
    return "scrypt$" + std::to_string(CostN) + "$" + std::to_string(BlockR) + "$" + std::to_string(LanesP) + "$" +
           Base64(salt, sizeof salt) + "$" + Base64(hash, sizeof hash);
}

// Uses the costs stored in the hash, so hashes made before a change of CostN still match. A
// malformed hash gives false rather than an exception.
bool PasswordMatches(const std::string& password, const std::string& hash) {
    const auto parts = Split(hash, '$');
    if (parts.size() != 6 || parts[0] != "scrypt") return false;
    uint64_t n = 0, r = 0, p = 0;
    try {
        n = std::stoull(parts[1]);
        r = std::stoull(parts[2]);
        p = std::stoull(parts[3]);
    } catch (const std::exception&) {
        return false;
    }
    // Bounds the work a stored line can ask for. Values within the bounds that scrypt still
    // refuses, such as an n that is not a power of two, make Scrypt fail and count as no match.
    if (n < 2 || n > (1u << 20) || r == 0 || r > 32 || p == 0 || p > 4) return false;
    const auto salt = Unbase64(parts[4], SaltBytes);
    const auto expected = Unbase64(parts[5], HashBytes);
    if (!salt || !expected) return false;
    unsigned char actual[HashBytes];
    if (!Scrypt(password, salt->data(), salt->size(), n, r, p, actual, sizeof actual)) return false;
    return CRYPTO_memcmp(actual, expected->data(), HashBytes) == 0;
}

UserStore::UserStore(std::string p) : path(std::move(p)) {
    std::ifstream in(path);
    if (!in) return;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const auto parts = Split(line, ' ');
        const auto role = parts.size() == 3 ? RoleFromName(parts[1]) : std::nullopt;
        // Of the hash, just the prefix is checked here; damage further on shows up as a password
        // that does not match.
        if (!role || !ValidUserName(parts[0]) || parts[2].rfind("scrypt$", 0) != 0)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": not a user line (NAME ROLE scrypt$...)");
        users.push_back(User{parts[0], *role, parts[2]});
    }
}

bool UserStore::Empty() const {
    std::lock_guard<std::mutex> lock(mutex);
    return users.empty();
}

std::optional<User> UserStore::Find(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const User& u : users) {
        if (u.name == name) return u;
    }
    return std::nullopt;
}

void UserStore::Put(const std::string& name, Role role, const std::string& password) {
    if (!ValidUserName(name)) throw std::runtime_error("a user name is 1 to 32 letters, digits, '.', '_' or '-'");
    if (password.size() < 8) throw std::runtime_error("a password has at least 8 characters");
    // Hashed before the lock is taken, since scrypt is slow and Find would have to wait for it.
    User user{name, role, HashPassword(password)};
    std::lock_guard<std::mutex> lock(mutex);
    bool replaced = false;
    // Goes on after a match, so a name that stands twice in the file is changed in both places.
    for (User& u : users) {
        if (u.name == name) {
            u = user;
            replaced = true;
        }
    }
    if (!replaced) users.push_back(user);
    Save();
}

// The caller holds `mutex`. The text goes to a second file that rename then swaps in whole, so a
// failed write leaves the old file as it was. Comment lines of the old file are not carried over.
void UserStore::Save() const {
    const std::string temporary = path + ".new";
    // A file created under this mask gets mode 0600. The mask belongs to the whole process, so it
    // is put back on the failing path too.
    const mode_t old = umask(077);
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const User& u : users) out << u.name << ' ' << RoleName(u.role) << ' ' << u.hash << '\n';
        // Brings a write error to light before the rename.
        out.flush();
        if (!out) {
            umask(old);
            throw std::runtime_error("cannot write " + temporary);
        }
    }
    umask(old);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot replace " + path);
}

std::string RandomPassword() {
    static const char letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes from the system");
    std::string out;
    // sizeof counts the closing NUL, hence the minus one: the index runs from 0 to 56.
    for (unsigned char b : bytes) out += letters[b % (sizeof letters - 1)];
    return out;
}

// Two digits a byte, high half first: 0xa7 gives a7, and 16 bytes give 32 characters.
std::string RandomHex(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes from the system");
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace kalto::console
