/*
 * Wraps an SQLite connection and its prepared statements so that handles are released by
 * destructors and failures become ChainError. SqliteFile opens and sets up the connection and runs
 * plain SQL text; SqliteStatement borrows its handle, so each statement must be destroyed before
 * the file. A statement is bound, stepped until it answers false, and reset before it is bound
 * again.
 */
#include "tools/chain/sqlite_db.hpp"

#include "tools/chain/chain_error.hpp"

namespace kalto::chain {

SqliteStatement::SqliteStatement(sqlite3* db_, const std::string& sql, std::string role_) : db(db_), role(std::move(role_)) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw ChainError(role + ": " + sqlite3_errmsg(db), Failure::Local);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt); }

SqliteStatement& SqliteStatement::Bind(int index, const std::optional<std::string>& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so callers may bind
    // temporaries. The size is passed along, so the text need not end at a zero byte.
    const int rc = value ? sqlite3_bind_text(stmt, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT)
                         : sqlite3_bind_null(stmt, index);
    if (rc != SQLITE_OK) throw ChainError(role + ": " + sqlite3_errmsg(db), Failure::Local);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt, index, value) != SQLITE_OK)
        throw ChainError(role + ": " + sqlite3_errmsg(db), Failure::Local);
    return *this;
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw ChainError(role + ": " + sqlite3_errmsg(db), Failure::Local);
}

void SqliteStatement::Reset() {
    // Its return code repeats the error of the last step, which Step has already thrown. Clearing
    // the bindings leaves a parameter that is not bound again null, not at its old value.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

std::string SqliteStatement::Text(int column) const {
    // The text is fetched before its length, because this call may convert the value and the byte
    // count must describe the converted text. Null reads as an empty string; IsNull tells the two
    // apart.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

int64_t SqliteStatement::Integer(int column) const { return sqlite3_column_int64(stmt, column); }
bool SqliteStatement::IsNull(int column) const { return sqlite3_column_type(stmt, column) == SQLITE_NULL; }

SqliteFile::SqliteFile(const std::string& path, std::string role_) : role(std::move(role_)) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        // SQLite usually hands back a handle even when opening fails, and it must still be closed;
        // the message is copied first because it belongs to that handle.
        sqlite3_close(db);
        db = nullptr;
        throw ChainError("cannot open the " + role + " " + path + ": " + why, Failure::Local);
    }
    sqlite3_busy_timeout(db, 30000);
    try {
        // Foreign keys are off by default and set per connection; without this, REFERENCES would
        // be parsed but not enforced.
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    } catch (...) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here.
        sqlite3_close(db);
        throw;
    }
}

SqliteFile::~SqliteFile() { sqlite3_close(db); }

// Runs all statements in the text and stops at the first that fails; outside a transaction the
// earlier ones keep their effect.
void SqliteFile::Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before the free below, since SQLite allocated the message.
        const std::string why = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw ChainError(role + ": " + why, Failure::Local);
    }
}

}  // namespace kalto::chain
