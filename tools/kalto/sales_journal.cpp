/*
 * Stores received sales in SQLite as one row per pull, one per record of that pull and one per
 * closing outcome. A pull first asks HeldAfterPull what the scale still held, then hands that
 * answer to RecordPull, which links repeated records to their first receipt; the other order would
 * find the new pull itself as the last one. RecordClosing adds the outcome afterwards, and Read
 * returns only the records without a link. These methods share one connection and take the mutex
 * for their whole run. A build without SQLite has the same methods, but they store nothing and
 * Read throws.
 */
#include "tools/kalto/sales_journal.hpp"

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "platform/user_folders.hpp"
#include "tools/kalto/exit_codes.hpp"

#if KALTO_SALES_JOURNAL
#include <sqlite3.h>
#endif

namespace kalto::cli {

// A variable that is set but empty counts as not set. Without a user data folder the journal lands
// in the current directory, with no kalto folder around it. Nothing is created here.
std::string SalesJournal::PathFor(const std::string& given) {
    if (!given.empty()) return given;
    if (const char* env = std::getenv("KALTO_SALES_JOURNAL"); env && *env) return env;
    const std::string data = UserDataFolder();
    const std::filesystem::path folder = data.empty() ? std::filesystem::path(".") : std::filesystem::path(data) / "kalto";
    return (folder / "sales-journal.db").string();
}

#if KALTO_SALES_JOURNAL

namespace {

// One prepared statement; every failure a CliError naming the journal.
class Query {
public:
    Query(sqlite3* db, const char* sql, const std::string& where) : db_(db), where_(where) {
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    // Parameters count from 1, as in ?1, while the columns of TextAt and NumberAt count from 0.
    // SQLite takes its own copy of the text, so value may be gone before the statement runs.
    Query& Text(int at, const std::string& value) {
        sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& Number(int at, int64_t value) {
        sqlite3_bind_int64(stmt_, at, value);
        return *this;
    }
    Query& Null(int at) {
        sqlite3_bind_null(stmt_, at);
        return *this;
    }
    // True while rows come.
    bool Next() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) Fail();
        return false;
    }
    // The reset lets one statement run again with new values. It keeps the old bindings, so a loop
    // has to set every parameter each time.
    void Run() {
        Next();
        sqlite3_reset(stmt_);
    }
    std::string TextAt(int column) const {
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : "";
    }
    int64_t NumberAt(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    [[noreturn]] void Fail() const {
        throw CliError(Exit::LocalError, "the sales journal " + where_ + ": " + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    std::string where_;
    sqlite3_stmt* stmt_ = nullptr;
};

// These run at every opening, so each must be harmless when repeated; synchronous has to be among
// them because it holds for one connection only. Changing a CREATE TABLE here does not alter a
// journal that already exists.
constexpr const char* Schema[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=FULL",  // a commit is on the disk before it returns
    "CREATE TABLE IF NOT EXISTS pulls(id INTEGER PRIMARY KEY AUTOINCREMENT, scale TEXT NOT NULL,"
    " received TEXT NOT NULL, closing_asked INTEGER NOT NULL, records INTEGER NOT NULL)",
    // first_receipt: NULL for a sale received for the first time, else the entry of its first receipt.
    "CREATE TABLE IF NOT EXISTS sales(id INTEGER PRIMARY KEY AUTOINCREMENT, pull INTEGER NOT NULL REFERENCES pulls(id),"
    " position INTEGER NOT NULL, record TEXT NOT NULL, first_receipt INTEGER REFERENCES sales(id))",
    "CREATE TABLE IF NOT EXISTS closings(pull INTEGER NOT NULL REFERENCES pulls(id), sent INTEGER NOT NULL,"
    " at TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS pulls_by_scale ON pulls(scale, closing_asked, id)",
    "CREATE INDEX IF NOT EXISTS sales_by_pull ON sales(pull, position)",
};
// A table is append-only only when it is listed here, since the constructor makes the triggers
// from this list.
constexpr const char* Tables[] = {"pulls", "sales", "closings"};

}  // namespace

struct SalesJournal::Db {
    sqlite3* handle = nullptr;
    ~Db() { sqlite3_close(handle); }
    void Exec(const std::string& sql, const std::string& where) {
        char* error = nullptr;
        if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : "failed";
            sqlite3_free(error);
            throw CliError(Exit::LocalError, "the sales journal " + where + ": " + why);
        }
    }
};

bool SalesJournal::Available() { return true; }

SalesJournal::SalesJournal(const std::string& at) : path(at), db(std::make_unique<Db>()) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // A folder that could not be made shows up here as a failed open. SQLite can leave a handle
    // even then; the Db member closes it when the constructor throws.
    if (sqlite3_open_v2(FileNameAsUtf8(path).c_str(), &db->handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        const std::string why = db->handle ? sqlite3_errmsg(db->handle) : "out of memory";
        throw CliError(Exit::LocalError, "cannot open the sales journal " + path + ": " + why);
    }
    // Set before the schema runs, as those statements can already meet another process's lock.
    // After 10 seconds of waiting the statement fails.
    sqlite3_busy_timeout(db->handle, 10000);  // another kalto writing at the same moment
    for (const char* sql : Schema) db->Exec(sql, path);
    // Append-only: nothing once written is changed or removed.
    for (const char* table : Tables) {
        for (const char* what : {"UPDATE", "DELETE"}) {
            db->Exec(std::string("CREATE TRIGGER IF NOT EXISTS ") + table + "_no_" + what + " BEFORE " + what + " ON " +
                         table + " BEGIN SELECT RAISE(ABORT, 'the sales journal is append-only'); END",
                     path);
        }
    }
}

SalesJournal::~SalesJournal() = default;

SalesJournal::Held SalesJournal::HeldAfterPull(const std::string& scale, bool closingAsked) {
    std::lock_guard<std::mutex> hold(mutex);
    Held held;
    // Asking with 0 matches pulls of both kinds, with 1 only those that asked for closing. A pull
    // with no closings row, as after a crash before RecordClosing, counts as not closed; the
    // caller's comparison of the records then decides.
    Query last(db->handle,
               "SELECT id, EXISTS(SELECT 1 FROM closings WHERE closings.pull = pulls.id AND sent = 1) FROM pulls"
               " WHERE scale = ?1 AND closing_asked >= ?2 ORDER BY id DESC LIMIT 1",
               path);
    last.Text(1, scale).Number(2, closingAsked ? 1 : 0);
    if (!last.Next() || last.NumberAt(1) != 0) return held;
    // COALESCE keeps the links one step long: if entry 5 came again as entry 12, a third receipt
    // points to 5, not to 12.
    Query rows(db->handle, "SELECT record, COALESCE(first_receipt, id) FROM sales WHERE pull = ?1 ORDER BY position", path);
    rows.Number(1, last.NumberAt(0));
    while (rows.Next()) {
        held.records.push_back(rows.TextAt(0));
        held.firstReceipts.push_back(rows.NumberAt(1));
    }
    return held;
}

int64_t SalesJournal::RecordPull(const std::string& scale, bool closingAsked, const std::vector<std::string>& records,
                                 const Held& held, std::size_t repeated) {
    std::lock_guard<std::mutex> hold(mutex);
    // Takes the write lock at once, so waiting for another process happens before the first row is
    // written.
    db->Exec("BEGIN IMMEDIATE", path);
    try {
        Query pull(db->handle,
                   "INSERT INTO pulls(scale, received, closing_asked, records)"
                   " VALUES(?1, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), ?2, ?3)",
                   path);
        pull.Text(1, scale).Number(2, closingAsked ? 1 : 0).Number(3, static_cast<int64_t>(records.size())).Run();
        const int64_t id = sqlite3_last_insert_rowid(db->handle);
        Query sale(db->handle, "INSERT INTO sales(pull, position, record, first_receipt) VALUES(?1, ?2, ?3, ?4)", path);
        for (std::size_t i = 0; i < records.size(); ++i) {
            sale.Number(1, id).Number(2, static_cast<int64_t>(i)).Text(3, records[i]);
            // With 40 repeated among 43 records, positions 0 to 39 get a link and 40 to 42 get
            // NULL, which marks them as new for Read.
            if (i < repeated && i < held.firstReceipts.size()) {
                sale.Number(4, held.firstReceipts[i]);
            } else {
                sale.Null(4);
            }
            sale.Run();
        }
        db->Exec("COMMIT", path);
        return id;
    } catch (...) {
        // Called directly, not through Exec, whose own exception would hide the error that led
        // here.
        sqlite3_exec(db->handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SalesJournal::RecordClosing(int64_t pull, bool sent) {
    std::lock_guard<std::mutex> hold(mutex);
    Query closing(db->handle,
                  "INSERT INTO closings(pull, sent, at) VALUES(?1, ?2, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))",
                  path);
    closing.Number(1, pull).Number(2, sent ? 1 : 0).Run();
}

std::vector<SalesJournal::Entry> SalesJournal::Read(const std::string& since) {
    if (!since.empty() && !std::regex_match(since, std::regex(R"(\d{4}-\d{2}-\d{2}( \d{2}:\d{2}(:\d{2})?)?)")))
        throw CliError(Exit::Usage, "--since " + since + ": give YYYY-MM-DD or \"YYYY-MM-DD hh:mm[:ss]\"");
    std::lock_guard<std::mutex> hold(mutex);
    // Times compare as text, which works because the fixed-width form sorts by time. A bare day is
    // the beginning of every time on that day and sorts before them, so the whole day is included.
    Query rows(db->handle,
               "SELECT sales.id, pulls.received, pulls.scale, sales.record FROM sales JOIN pulls ON pulls.id = sales.pull"
               " WHERE sales.first_receipt IS NULL AND pulls.received >= ?1 ORDER BY sales.id",
               path);
    rows.Text(1, since);
    std::vector<Entry> entries;
    while (rows.Next()) entries.push_back(Entry{rows.NumberAt(0), rows.TextAt(1), rows.TextAt(2), rows.TextAt(3)});
    return entries;
}

#else

struct SalesJournal::Db {};

bool SalesJournal::Available() { return false; }
SalesJournal::SalesJournal(const std::string& at) : path(at) {}
SalesJournal::~SalesJournal() = default;
SalesJournal::Held SalesJournal::HeldAfterPull(const std::string&, bool) { return {}; }
// Real pull numbers start at 1, so SalesPull takes 0 as no pull and records no closing for it.
int64_t SalesJournal::RecordPull(const std::string&, bool, const std::vector<std::string>&, const Held&, std::size_t) {
    return 0;
}
void SalesJournal::RecordClosing(int64_t, bool) {}
std::vector<SalesJournal::Entry> SalesJournal::Read(const std::string&) {
    throw CliError(Exit::LocalError, "this build of kalto keeps no sales journal (it has no SQLite)");
}

#endif

}  // namespace kalto::cli
