/*
 * Keeps sales batches and signed jobs in one SQLite database, with the mutex held for the whole of
 * each batch or job operation. A batch enters as held through AddPulled, becomes ready and then
 * sent through its state column, and its row goes when a receipt matches it or a newer pull
 * contains its records. A job enters through AcceptJob, is read back by PendingJobs and loses its
 * payload in MarkJobSeen. Exec and Select take no lock themselves, and the mutex is not recursive,
 * so the locking methods must not call each other.
 */
#include "tools/chain/outbox.hpp"

#include <sqlite3.h>

#include <chrono>
#include <random>

#include <nlohmann/json.hpp>

#include "tools/chain/chain_error.hpp"

namespace kalto::chain {

namespace {

// The column "state": 0 held, 1 ready, 2 sent (as the statements below spell them).
constexpr int HeldState = 0;
constexpr int SentState = 2;

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* connection, const char* sql) : db(connection) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw ChainError(sqlite3_errmsg(db), Failure::Local);
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement& Bind(int i, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so text need not outlive
        // it. Parameters count from 1, the columns in Text and Int from 0.
        sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, int64_t value) {
        sqlite3_bind_int64(stmt, i, value);
        return *this;
    }
    bool Step() {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw ChainError(sqlite3_errmsg(db), Failure::Local);
    }
    std::string Text(int column) {
        const auto* p = sqlite3_column_text(stmt, column);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                 : std::string();
    }
    int64_t Int(int column) { return sqlite3_column_int64(stmt, column); }

private:
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
};

std::string RecordsText(const std::vector<std::string>& records) {
    std::string text = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i) text += ",";
        text += records[i];
    }
    return text + "]";
}

// Each record comes back in the compact form dump writes. StillOnScale compares text, so pulled
// records must have that same form to match the held ones.
std::vector<std::string> RecordsOf(const std::string& text) {
    std::vector<std::string> records;
    for (const auto& r : nlohmann::json::parse(text)) records.push_back(r.dump());
    return records;
}

std::string RandomOutboxId() {
    std::random_device random;
    char hex[20];
    // Two 32-bit values, each padded to eight hex digits, make 16 characters and fit with the
    // ending zero. 0x1f comes out as 0000001f.
    std::snprintf(hex, sizeof hex, "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    return hex;
}

// A new outbox accepts only jobs issued after it was made: a signed job replayed to it (one
// captured before the store's outbox was lost) is refused, and so is one the head office issued
// before, which it sees refused and pushes again.

int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Held a, b against pulled a, b, c gives true; against b, c it gives false, as the first records
// differ. An empty held list gives false, so AddPulled makes such a batch ready instead of
// deleting it.
bool StillOnScale(const std::vector<std::string>& held, const std::vector<std::string>& pulled) {
    if (held.empty() || held.size() > pulled.size()) return false;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i] != pulled[i]) return false;
    return true;
}

Outbox::Outbox(const std::string& path, std::string store_) : store(std::move(store_)) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still hands back a connection, which carries the reason and must
        // be closed. The text is copied before the close ends its lifetime.
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
        throw ChainError("cannot open the outbox " + path + ": " + why, Failure::Local);
    }
    sqlite3_busy_timeout(db, 5000);
    try {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        Exec(
            "CREATE TABLE IF NOT EXISTS batches(id TEXT PRIMARY KEY, scale TEXT NOT NULL, number INTEGER NOT NULL,"
            " state INTEGER NOT NULL, records TEXT NOT NULL)");
        Exec("CREATE TABLE IF NOT EXISTS counters(scale TEXT PRIMARY KEY, next INTEGER NOT NULL)");
        Exec("CREATE TABLE IF NOT EXISTS jobs(id TEXT PRIMARY KEY)");
        Exec("CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL)");
        // Columns of later versions: a job's sequence number, its state (0 to run, 1 done) and
        // its signed payload until it is done.
        Exec("BEGIN IMMEDIATE");
        bool hasSeq = false;
        {
            Statement cols(db, "SELECT name FROM pragma_table_info('jobs')");
            while (cols.Step()) hasSeq = hasSeq || cols.Text(0) == "seq";
        }
        if (!hasSeq) {
            Exec("ALTER TABLE jobs ADD COLUMN seq INTEGER NOT NULL DEFAULT 0");
            // Rows from before these columns hold only an id. The default 1 counts them as done,
            // so PendingJobs does not return them with an empty payload; AcceptJob writes 0
            // itself.
            Exec("ALTER TABLE jobs ADD COLUMN state INTEGER NOT NULL DEFAULT 1");
            Exec("ALTER TABLE jobs ADD COLUMN payload TEXT NOT NULL DEFAULT ''");
        }
        {
            Statement id(db, "SELECT value FROM meta WHERE name = 'id'");
            if (id.Step()) outboxId = id.Text(0);
        }
        // No id is stored at the first opening. The id, the starting high-water mark and the
        // renamed batches share one transaction, so after a failure none of them remains and the
        // next opening starts again.
        if (outboxId.empty()) {
            outboxId = RandomOutboxId();
            Statement(db, "INSERT INTO meta(name, value) VALUES('id', ?1)").Bind(1, outboxId).Step();
            Statement(db, "INSERT OR REPLACE INTO meta(name, value) VALUES('jobsHighWater', ?1)")
                .Bind(1, std::to_string(NowMicros()))
                .Step();
            // Batches of an outbox from before batch ids named it take its new id.
            Statement(db, "UPDATE batches SET id = ?1 || '/' || scale || '/' || ?2 || '-' || number")
                .Bind(1, store)
                .Bind(2, outboxId)
                .Step();
        }
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        db = nullptr;
        throw;
    }
}

Outbox::~Outbox() { sqlite3_close(db); }

void Outbox::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown";
        sqlite3_free(error);
        throw ChainError(why, Failure::Local);
    }
}

// The caller holds the mutex and selects id, scale, number, state and records in that order. An
// empty bind binds nothing, as in Ready, whose statement has no parameter. State 1 sets ready
// alone, 2 sets ready and sent.
std::vector<SalesBatch> Outbox::Select(const char* sql, const std::string& bind, int limit) {
    Statement s(db, sql);
    if (!bind.empty()) s.Bind(1, bind);
    std::vector<SalesBatch> out;
    while (static_cast<int>(out.size()) < limit && s.Step()) {
        SalesBatch b;
        b.id = s.Text(0);
        b.scale = s.Text(1);
        b.number = s.Int(2);
        b.ready = s.Int(3) != HeldState;
        b.sent = s.Int(3) == SentState;
        b.records = RecordsOf(s.Text(4));
        out.push_back(std::move(b));
    }
    return out;
}

SalesBatch Outbox::AddPulled(const std::string& scale, const std::vector<std::string>& records) {
    std::lock_guard<std::mutex> lock(mutex);
    // IMMEDIATE takes the write lock at once, so no other connection can change the held batch or
    // the counter between the reads and the writes below.
    Exec("BEGIN IMMEDIATE");
    try {
        auto held = Select("SELECT id, scale, number, state, records FROM batches WHERE scale = ?1 AND state = 0", scale, 1);
        if (!held.empty()) {
            if (StillOnScale(held.front().records, records)) {
                // The new pull repeats these records, so keeping both rows would deliver the sales
                // twice. The deleted number is not used again: with batch 4 held the counter
                // stands at 5, and the new batch takes 5 and leaves 6.
                Statement(db, "DELETE FROM batches WHERE id = ?1").Bind(1, held.front().id).Step();
            } else {
                Statement(db, "UPDATE batches SET state = 1 WHERE id = ?1").Bind(1, held.front().id).Step();
            }
        }
        int64_t number = 1;
        {
            Statement next(db, "SELECT next FROM counters WHERE scale = ?1");
            next.Bind(1, scale);
            if (next.Step()) number = next.Int(0);
        }
        SalesBatch b;
        b.scale = scale;
        b.number = number;
        b.id = store + "/" + scale + "/" + outboxId + "-" + std::to_string(number);
        b.records = records;
        Statement(db, "INSERT OR REPLACE INTO counters(scale, next) VALUES(?1, ?2)").Bind(1, scale).Bind(2, number + 1).Step();
        Statement(db, "INSERT INTO batches(id, scale, number, state, records) VALUES(?1, ?2, ?3, 0, ?4)")
            .Bind(1, b.id)
            .Bind(2, scale)
            .Bind(3, number)
            .Bind(4, RecordsText(records))
            .Step();
        Exec("COMMIT");
        return b;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Outbox::MarkReady(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    Statement(db, "UPDATE batches SET state = 1 WHERE id = ?1").Bind(1, id).Step();
}

void Outbox::SettleEmpty(const std::string& scale) {
    std::lock_guard<std::mutex> lock(mutex);
    Statement(db, "UPDATE batches SET state = 1 WHERE scale = ?1 AND state = 0").Bind(1, scale).Step();
}

std::vector<SalesBatch> Outbox::Ready(int limit) {
    std::lock_guard<std::mutex> lock(mutex);
    // rowid follows the order of insertion; sorting by the text id would put number 10 before 9.
    // Sent batches are included so that they can be published again until their receipt.
    return Select("SELECT id, scale, number, state, records FROM batches WHERE state IN (1, 2) ORDER BY rowid", "", limit);
}

std::optional<SalesBatch> Outbox::Held(const std::string& scale) {
    std::lock_guard<std::mutex> lock(mutex);
    auto held = Select("SELECT id, scale, number, state, records FROM batches WHERE scale = ?1 AND state = 0", scale, 1);
    if (held.empty()) return std::nullopt;
    return held.front();
}

void Outbox::MarkSent(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    // Only a ready batch moves: a repeated acknowledgement, or one that comes after the receipt
    // removed the row, changes nothing.
    Statement(db, "UPDATE batches SET state = 2 WHERE id = ?1 AND state = 1").Bind(1, id).Step();
}

bool Outbox::Receipted(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    // State 1 counts too, since a receipt may come before MarkSent has run. sqlite3_changes
    // reports on this DELETE, and the mutex keeps another method's write from coming between the
    // two.
    Statement(db, "DELETE FROM batches WHERE id = ?1 AND state IN (1, 2)").Bind(1, id).Step();
    return sqlite3_changes(db) > 0;
}

int64_t Outbox::Count() {
    std::lock_guard<std::mutex> lock(mutex);
    Statement s(db, "SELECT COUNT(*) FROM batches");
    s.Step();
    return s.Int(0);
}

int64_t Outbox::CountSent() {
    std::lock_guard<std::mutex> lock(mutex);
    Statement s(db, "SELECT COUNT(*) FROM batches WHERE state = 2");
    s.Step();
    return s.Int(0);
}

bool Outbox::JobSeen(const std::string& jobId) {
    std::lock_guard<std::mutex> lock(mutex);
    Statement s(db, "SELECT 1 FROM jobs WHERE id = ?1");
    s.Bind(1, jobId);
    return s.Step();
}

void Outbox::MarkJobSeen(const std::string& jobId) {
    std::lock_guard<std::mutex> lock(mutex);
    // Done: the payload is not needed any more, the id is kept for redeliveries.
    Statement(db, "INSERT INTO jobs(id, state) VALUES(?1, 1) ON CONFLICT(id) DO UPDATE SET state = 1, payload = ''")
        .Bind(1, jobId)
        .Step();
}

// Stores the job and raises the high-water mark in one transaction, so neither is kept without the
// other. With the mark at 100, job J with seq 120 is accepted and the mark becomes 120; J again is
// Seen, and a new job with seq 110 is OutOfOrder. A new outbox starts the mark at its creation
// time in microseconds, so sequence numbers must be on that scale.
Outbox::JobArrival Outbox::AcceptJob(const std::string& jobId, int64_t seq, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex);
    Exec("BEGIN IMMEDIATE");
    try {
        JobArrival arrival = JobArrival::Accepted;
        Statement seen(db, "SELECT 1 FROM jobs WHERE id = ?1");
        seen.Bind(1, jobId);
        int64_t highWater = 0;
        {
            Statement mark(db, "SELECT value FROM meta WHERE name = 'jobsHighWater'");
            if (mark.Step()) highWater = std::stoll(mark.Text(0));
        }
        // The id is tested before the number: a redelivered job is at or below the mark its own
        // arrival set, and would otherwise be reported as OutOfOrder.
        if (seen.Step()) {
            arrival = JobArrival::Seen;
        } else if (seq <= highWater) {
            arrival = JobArrival::OutOfOrder;
        } else {
            Statement(db, "INSERT INTO jobs(id, seq, state, payload) VALUES(?1, ?2, 0, ?3)")
                .Bind(1, jobId)
                .Bind(2, seq)
                .Bind(3, payload)
                .Step();
            Statement(db, "INSERT OR REPLACE INTO meta(name, value) VALUES('jobsHighWater', ?1)")
                .Bind(1, std::to_string(seq))
                .Step();
        }
        Exec("COMMIT");
        return arrival;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<std::pair<std::string, std::string>> Outbox::PendingJobs() {
    std::lock_guard<std::mutex> lock(mutex);
    Statement s(db, "SELECT id, payload FROM jobs WHERE state = 0 ORDER BY seq");
    std::vector<std::pair<std::string, std::string>> out;
    while (s.Step()) out.emplace_back(s.Text(0), s.Text(1));
    return out;
}

int64_t Outbox::JobHighWater() {
    std::lock_guard<std::mutex> lock(mutex);
    Statement s(db, "SELECT value FROM meta WHERE name = 'jobsHighWater'");
    // The mark is stored as text like the other meta values. Without a row it is 0, as AcceptJob
    // also takes it.
    return s.Step() ? std::stoll(s.Text(0)) : 0;
}

}  // namespace kalto::chain
