#pragma once
// Holds an exclusive lock on an SQLite database from a second connection, so the outbox's next
// write fails as it would on a full or broken disk.
#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace kalto::test {

class OutboxLock {
public:
    explicit OutboxLock(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot lock " + path);
    }
    ~OutboxLock() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    OutboxLock(const OutboxLock&) = delete;
    OutboxLock& operator=(const OutboxLock&) = delete;

private:
    sqlite3* db = nullptr;
};

}  // namespace kalto::test
