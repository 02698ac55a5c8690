#pragma once
// The console's local users: a name, a role and a password kept only as a scrypt hash (OpenSSL's
// EVP_PBE_scrypt, a salt of its own per user). The file holds one user a line,
// "NAME ROLE scrypt$N$r$p$SALT$HASH" (base64), and is written owner-only.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kalto::console {

// Each role may do what the one before it may, and more.
enum class Role { Viewer = 0, Manager = 1, Engineer = 2 };
std::optional<Role> RoleFromName(const std::string& name);
std::string RoleName(Role role);

struct User {
    std::string name;
    Role role = Role::Viewer;
    std::string hash;  // "scrypt$N$r$p$SALT$HASH"
};

// A name of 1 to 32 letters, digits, '.', '_' or '-'.
bool ValidUserName(const std::string& name);

// "scrypt$..." for a new random salt; throws std::runtime_error when OpenSSL fails.
std::string HashPassword(const std::string& password);
// Recomputes the hash with the stored parameters and compares in constant time.
bool PasswordMatches(const std::string& password, const std::string& hash);

class UserStore {
public:
    // Reads the file when it exists (throws std::runtime_error naming a bad line).
    explicit UserStore(std::string path);

    bool Empty() const;
    std::optional<User> Find(const std::string& name) const;
    // Adds or replaces the user and rewrites the file (owner-only); throws on a bad name or a
    // password shorter than 8 characters.
    void Put(const std::string& name, Role role, const std::string& password);
    const std::string& Path() const { return path; }

private:
    void Save() const;

    std::string path;
    mutable std::mutex mutex;
    std::vector<User> users;
};

// A password of 16 letters and digits from the system's random source (the first user's).
std::string RandomPassword();
// `bytes` random bytes as lowercase hex (session tokens, CSRF tokens).
std::string RandomHex(std::size_t bytes);

}  // namespace kalto::console
