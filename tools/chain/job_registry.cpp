/*
 * Keeps the head office's record of jobs in an SQLite file: the jobs, the state of each at each
 * store, the results by scale, an audit trail and whether stores are online. Add puts in a job
 * with its store rows, and reports from the stores then move those rows on through SetState and
 * NoteJobState. The conditions inside their UPDATE statements decide which moves are allowed, so a
 * late or repeated report cannot undo a final state. The rowid of a job stands for the order in
 * which jobs were added.
 */
#include "tools/chain/job_registry.hpp"

#include "tools/chain/chain_error.hpp"
#include "tools/chain/hq_jobs.hpp"
#include "tools/chain/job.hpp"

namespace kalto::chain {

namespace {

constexpr const char* Role = "job registry";

// Reads columns by position, so the statement must stand on a row and select exactly JobColumns.
RegisteredJob JobOf(const SqliteStatement& s) {
    RegisteredJob j;
    j.id = s.Text(0);
    j.kind = s.Text(1);
    j.operatorName = s.Text(2);
    j.issued = s.Text(3);
    for (const auto& name : nlohmann::json::parse(s.Text(4), nullptr, false))
        if (name.is_string()) j.scales.push_back(name.get<std::string>());
    // SQL NULL stands for a job without records, as Add stores it.
    j.data = s.IsNull(5) ? nlohmann::json() : nlohmann::json::parse(s.Text(5), nullptr, false);
    j.notBefore = s.Text(6);
    j.expires = s.Text(7);
    j.replaces = s.Text(8);
    j.abortAfter = static_cast<int>(s.Integer(9));
    return j;
}

// The order is shared by JobOf, which reads from index 0, and Add, which binds from 1. A new
// column has to go into all three, with one more placeholder in Add.
constexpr const char* JobColumns = "id, kind, operator, issued, scales, data, not_before, expires, replaces, abort_after";

// A column a registry made before the column existed gets it, with its default.
void AddColumnIfMissing(SqliteFile& file, const std::string& table, const std::string& column, const std::string& definition) {
    SqliteStatement info(file.Handle(), "SELECT count(*) FROM pragma_table_info(?) WHERE name = ?", Role);
    info.Bind(1, table).Bind(2, column);
    info.Step();
    // SQLite takes no bound parameters for names in ALTER TABLE, so they are joined in as text;
    // the callers pass fixed strings.
    if (info.Integer(0) == 0) file.Exec("ALTER TABLE " + table + " ADD COLUMN " + column + " " + definition);
}

}  // namespace

// SetState repeats these three names in its SQL, so both lists must change together. "done" is not
// among them: a later result can still change it.
bool IsFinalState(const std::string& state) { return state == "refused" || state == "expired" || state == "cancelled"; }

JobRegistry::JobRegistry(const std::string& path) : file(path, Role) {
    // IF NOT EXISTS leaves a table that is already there as it is, so a column added to these
    // statements later also needs a line below to reach existing files.
    file.Exec(
        "CREATE TABLE IF NOT EXISTS jobs (id TEXT PRIMARY KEY, kind TEXT NOT NULL, operator TEXT NOT NULL, "
        "issued TEXT NOT NULL, scales TEXT NOT NULL, data TEXT, not_before TEXT NOT NULL, expires TEXT NOT NULL, "
        "replaces TEXT NOT NULL, abort_after INTEGER NOT NULL DEFAULT -1);"
        "CREATE TABLE IF NOT EXISTS job_stores (job TEXT NOT NULL REFERENCES jobs (id), store TEXT NOT NULL, "
        "state TEXT NOT NULL, reason TEXT NOT NULL, due TEXT NOT NULL, at TEXT NOT NULL, wave INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (job, store));"
        "CREATE INDEX IF NOT EXISTS job_stores_due ON job_stores (state, due);"
        "CREATE TABLE IF NOT EXISTS audit (seq INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, "
        "operator TEXT NOT NULL, action TEXT NOT NULL, job TEXT NOT NULL, stores TEXT NOT NULL, detail TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS store_status (store TEXT PRIMARY KEY, online INTEGER NOT NULL, since TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS job_results (job TEXT NOT NULL, store TEXT NOT NULL, scale TEXT NOT NULL, "
        "result TEXT NOT NULL, PRIMARY KEY (job, store, scale));");
    AddColumnIfMissing(file, "jobs", "abort_after", "INTEGER NOT NULL DEFAULT -1");
    AddColumnIfMissing(file, "job_stores", "wave", "INTEGER NOT NULL DEFAULT 0");
    // This column is not in the CREATE TABLE above, so a new file gets it here too. SQLite adds a
    // NOT NULL column only with a default that is not null, and rows already stored take that
    // value.
    AddColumnIfMissing(file, "job_stores", "full", "INTEGER NOT NULL DEFAULT 0");
}

void JobRegistry::Add(const RegisteredJob& job, const std::vector<StoreJobState>& stores, const std::string& auditDetail) {
    // Takes the write lock at the start, so the job, its store rows and the audit line are stored
    // together or not at all.
    file.Exec("BEGIN IMMEDIATE");
    try {
        SqliteStatement insert(file.Handle(),
                               std::string("INSERT INTO jobs (") + JobColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               Role);
        insert.Bind(1, job.id).Bind(2, job.kind).Bind(3, job.operatorName).Bind(4, job.issued);
        insert.Bind(5, nlohmann::json(job.scales).dump());
        insert.Bind(6, job.data.is_null() ? std::nullopt : std::optional<std::string>(job.data.dump()));
        insert.Bind(7, job.notBefore).Bind(8, job.expires).Bind(9, job.replaces).Bind(10, static_cast<int64_t>(job.abortAfter));
        insert.Step();
        SqliteStatement store(
            file.Handle(),
            "INSERT INTO job_stores (job, store, state, reason, due, at, wave, full) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", Role);
        std::string names;
        for (const auto& s : stores) {
            // The statement is prepared once and must be reset before it can be bound and run for
            // the next store.
            store.Reset();
            store.Bind(1, job.id).Bind(2, s.store).Bind(3, s.state).Bind(4, s.reason).Bind(5, s.due).Bind(6, UtcNow());
            store.Bind(7, static_cast<int64_t>(s.wave)).Bind(8, int64_t{s.full ? 1 : 0});
            store.Step();
            names += (names.empty() ? "" : ",") + s.store;
        }
        // Written inside the transaction, so no job is kept without its audit line. A job that
        // replaces another is audited as a rollback.
        Audit(job.operatorName, job.replaces.empty() ? "push" : "rollback", job.id, names, auditDetail);
        file.Exec("COMMIT");
    } catch (const ChainError&) {
        // Called directly, with its result ignored, so that the error passed on is the one that
        // stopped the work.
        sqlite3_exec(file.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Answers false when the job has no row for the store, when the row is in a final state, or when
// state and reason are already the same. In that last case `at` is left alone too, so it keeps the
// time of the last real change.
bool JobRegistry::SetState(const std::string& job, const std::string& store, const std::string& state,
                           const std::string& reason) {
    SqliteStatement update(file.Handle(),
                           "UPDATE job_stores SET state = ?, reason = ?, at = ? WHERE job = ? AND store = ? "
                           "AND state NOT IN ('refused', 'expired', 'cancelled') AND (state <> ? OR reason <> ?)",
                           Role);
    update.Bind(1, state).Bind(2, reason).Bind(3, UtcNow()).Bind(4, job).Bind(5, store).Bind(6, state).Bind(7, reason);
    update.Step();
    return file.Changes() > 0;
}

std::optional<RegisteredJob> JobRegistry::Find(const std::string& id) {
    SqliteStatement s(file.Handle(), std::string("SELECT ") + JobColumns + " FROM jobs WHERE id = ?", Role);
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return JobOf(s);
}

std::vector<StoreJobState> JobRegistry::Stores(const std::string& job) {
    SqliteStatement s(file.Handle(),
                      "SELECT store, state, reason, due, at, wave, full FROM job_stores WHERE job = ? ORDER BY store", Role);
    s.Bind(1, job);
    std::vector<StoreJobState> out;
    // The values fill StoreJobState by position, so the SELECT list and the struct's fields must
    // keep the same order.
    while (s.Step())
        out.push_back(
            {s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), static_cast<int>(s.Integer(5)), s.Integer(6) != 0});
    return out;
}

std::vector<std::string> JobRegistry::WaitingJobs() {
    // A job waiting at several stores is listed once.
    SqliteStatement s(file.Handle(), "SELECT DISTINCT job FROM job_stores WHERE state = 'waiting' ORDER BY job", Role);
    std::vector<std::string> out;
    while (s.Step()) out.push_back(s.Text(0));
    return out;
}

std::vector<RegisteredJob> JobRegistry::Jobs(int limit) {
    // Newest first by order of adding, not by the issued time.
    SqliteStatement s(file.Handle(), std::string("SELECT ") + JobColumns + " FROM jobs ORDER BY rowid DESC LIMIT ?", Role);
    s.Bind(1, static_cast<int64_t>(limit));
    std::vector<RegisteredJob> out;
    while (s.Step()) out.push_back(JobOf(s));
    return out;
}

std::vector<std::pair<std::string, std::string>> JobRegistry::Due(const std::string& nowUtc) {
    // Times are compared as text, so `nowUtc` must have the form of the stored ones. A row due
    // exactly now is included, and the longest overdue come first.
    SqliteStatement s(file.Handle(),
                      "SELECT job, store FROM job_stores WHERE state = 'scheduled' AND due <= ? ORDER BY due, job, store",
                      Role);
    s.Bind(1, nowUtc);
    std::vector<std::pair<std::string, std::string>> out;
    while (s.Step()) out.emplace_back(s.Text(0), s.Text(1));
    return out;
}

std::optional<std::string> JobRegistry::LastDone(const std::string& store, const std::string& kind, const std::string& before) {
    // An empty `before` switches the last condition off. Otherwise only jobs added earlier count:
    // with done jobs at rowids 3, 5 and 8 and `before` naming the one at 8, the answer is the one
    // at 5. An id not in the registry makes the comparison NULL, so nothing is found.
    SqliteStatement s(file.Handle(),
                      "SELECT jobs.id FROM jobs JOIN job_stores ON job_stores.job = jobs.id WHERE job_stores.store = ? "
                      "AND job_stores.state = 'done' AND jobs.kind = ? "
                      "AND (? = '' OR jobs.rowid < (SELECT rowid FROM jobs WHERE id = ?)) ORDER BY jobs.rowid DESC LIMIT 1",
                      Role);
    s.Bind(1, store).Bind(2, kind).Bind(3, before).Bind(4, before);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
}

std::optional<std::string> JobRegistry::LastFullItems(const std::string& store) {
    SqliteStatement s(file.Handle(),
                      "SELECT max(job_stores.at) FROM job_stores JOIN jobs ON jobs.id = job_stores.job WHERE job_stores.store = ? "
                      "AND job_stores.state = 'done' AND job_stores.full = 1 AND jobs.kind = 'items'",
                      Role);
    s.Bind(1, store);
    // max() over no rows still gives one row, holding NULL, so it is the null check that tells
    // that there was no full push.
    if (!s.Step() || s.IsNull(0)) return std::nullopt;
    return s.Text(0);
}

// Opens no transaction of its own, so that Add can call it inside one.
void JobRegistry::Audit(const std::string& operatorName, const std::string& action, const std::string& job,
                        const std::string& stores, const std::string& detail) {
    SqliteStatement s(file.Handle(),
                      "INSERT INTO audit (at, operator, action, job, stores, detail) VALUES (?, ?, ?, ?, ?, ?)", Role);
    s.Bind(1, UtcNow()).Bind(2, operatorName).Bind(3, action).Bind(4, job).Bind(5, stores).Bind(6, detail);
    s.Step();
}

std::vector<AuditEntry> JobRegistry::AuditLog(int limit) {
    SqliteStatement s(file.Handle(),
                      "SELECT seq, at, operator, action, job, stores, detail FROM audit ORDER BY seq DESC LIMIT ?", Role);
    s.Bind(1, static_cast<int64_t>(limit));
    std::vector<AuditEntry> out;
    while (s.Step()) out.push_back({s.Integer(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Text(5), s.Text(6)});
    return out;
}

// Stores one scale's result and works out the store's state again from all the results kept for
// that job and store, not from the new one alone.
void JobRegistry::NoteResult(const std::string& job, const std::string& store, const std::string& scale,
                             const nlohmann::json& result) {
    SqliteStatement targeted(file.Handle(), "SELECT count(*) FROM job_stores WHERE job = ? AND store = ?", Role);
    targeted.Bind(1, job).Bind(2, store);
    targeted.Step();
    // A result for a job that was not registered for this store is dropped and leaves no row.
    if (targeted.Integer(0) == 0) return;
    // Job, store and scale form the key, so a result reported again replaces the earlier one and
    // is not counted twice.
    SqliteStatement keep(file.Handle(), "INSERT OR REPLACE INTO job_results (job, store, scale, result) VALUES (?, ?, ?, ?)",
                         Role);
    keep.Bind(1, job).Bind(2, store).Bind(3, scale).Bind(4, result.dump());
    keep.Step();
    SqliteStatement all(file.Handle(), "SELECT result FROM job_results WHERE job = ? AND store = ? ORDER BY scale", Role);
    all.Bind(1, job).Bind(2, store);
    std::vector<nlohmann::json> results;
    while (all.Step()) results.push_back(nlohmann::json::parse(all.Text(0), nullptr, false));
    std::string reason;
    const std::string state = StateFromResults(results, reason);
    // The result stays stored even when the store's state is final and this call changes nothing.
    SetState(job, store, state, reason);
}

bool JobRegistry::NoteJobState(const std::string& job, const std::string& store, const std::string& state,
                               const std::string& detail) {
    // Goes through SetState, which accepts it from any state that is not final.
    if (state == "cancelled") return SetState(job, store, "cancelled", detail);
    // States move forward only: "delivered" needs "queued", and "running" needs "queued" or
    // "delivered". So a "delivered" that arrives after "running" matches no row and answers false.
    // The list is one of two fixed texts, which is why it can be joined into the SQL, while the
    // reported state itself is bound.
    const char* before = state == "delivered" ? "('queued')" : state == "running" ? "('queued', 'delivered')" : nullptr;
    if (!before) return false;
    SqliteStatement update(
        file.Handle(),
        std::string("UPDATE job_stores SET state = ?, reason = ?, at = ? WHERE job = ? AND store = ? AND state IN ") + before,
        Role);
    update.Bind(1, state).Bind(2, detail).Bind(3, UtcNow()).Bind(4, job).Bind(5, store);
    update.Step();
    return file.Changes() > 0;
}

// A refusal without a job id changes no state, but is audited with an empty job, which is what
// UnnamedRefusalSince looks for. The audit line is also written when the job's state was already
// final. The store stands in the operator column, as the one that refused.
void JobRegistry::NoteRefusal(const std::string& store, const std::string& job, const std::string& reason) {
    if (!job.empty()) SetState(job, store, "refused", reason);
    Audit(store, "refused", job, store, reason);
}

std::optional<AuditEntry> JobRegistry::UnnamedRefusalSince(const std::string& store, const std::string& sinceUtc) {
    // The exact match on `stores` works because NoteRefusal writes a single store there.
    // `sinceUtc` itself is included, and the newest match is answered.
    SqliteStatement s(file.Handle(),
                      "SELECT seq, at, operator, action, job, stores, detail FROM audit WHERE action = 'refused' AND job = '' "
                      "AND stores = ? AND at >= ? ORDER BY seq DESC LIMIT 1",
                      Role);
    s.Bind(1, store).Bind(2, sinceUtc);
    if (!s.Step()) return std::nullopt;
    return AuditEntry{s.Integer(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Text(5), s.Text(6)};
}

void JobRegistry::NoteStoreStatus(const std::string& store, bool online, const std::string& at) {
    // The update applies only when the status flips, so `since` keeps the start of the current
    // spell: offline noted at 10:00 and again at 10:05 still says 10:00.
    SqliteStatement s(file.Handle(),
                      "INSERT INTO store_status (store, online, since) VALUES (?, ?, ?) ON CONFLICT (store) DO UPDATE SET "
                      "online = excluded.online, since = excluded.since WHERE store_status.online <> excluded.online",
                      Role);
    s.Bind(1, store).Bind(2, static_cast<int64_t>(online ? 1 : 0)).Bind(3, at);
    s.Step();
}

// Answers nothing both for a store that is online and for one whose status was never noted.
std::optional<std::string> JobRegistry::OfflineSince(const std::string& store) {
    SqliteStatement s(file.Handle(), "SELECT since FROM store_status WHERE store = ? AND online = 0", Role);
    s.Bind(1, store);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
}

}  // namespace kalto::chain
