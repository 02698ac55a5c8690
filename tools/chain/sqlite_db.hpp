#pragma once
// One SQLite database file of the head office (sales, job registry): opened in WAL mode with
// synchronous=FULL (a commit is on the disk when it returns), a 30 s wait for a writer of
// another process, and prepared statements with bound parameters only. Errors are
// ChainError(Local) prefixed with the database's role ("sales database: ...").
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kalto::chain {

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql, std::string role);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    // 1-based; nothing binds null.
    SqliteStatement& Bind(int index, const std::optional<std::string>& value);
    SqliteStatement& Bind(int index, int64_t value);
    // True for a row, false when done; throws on an error.
    bool Step();
    void Reset();
    std::string Text(int column) const;
    int64_t Integer(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
    std::string role;
};

class SqliteFile {
public:
    SqliteFile(const std::string& path, std::string role);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    void Exec(const std::string& sql);
    // Rows the last statement changed.
    int Changes() const { return sqlite3_changes(db); }
    sqlite3* Handle() const { return db; }
    const std::string& Role() const { return role; }

private:
    sqlite3* db = nullptr;
    std::string role;
};

}  // namespace kalto::chain
