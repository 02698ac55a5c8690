// The sales database in one SQLite file (sqlite_db.hpp: WAL, synchronous=FULL, so a batch's
// commit is on the disk before its receipt goes to the store), one IMMEDIATE transaction per batch (or per group of batches).
#include "tools/chain/chain_error.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/sales_db_backends.hpp"
#include "tools/chain/sqlite_db.hpp"

namespace kalto::chain {

namespace {

// Prefix of the error messages from the file and its statements.
constexpr const char* Role = "sales database";

// Keeps one connection and two insert statements, prepared once and run again for each batch and
// each sale. Since they carry state between runs, each use begins with Reset and binds all its
// values anew.
class SqliteSales : public TransactionalSales {
public:
    explicit SqliteSales(const std::string& path) : file(path, Role) {
        // The tables must exist before the inserts are prepared, because SQLite resolves table and
        // column names when it compiles a statement.
        file.Exec(SalesSchema(false));
        std::string marks;
        // One mark per insert column: 19 in all, matching the values SaleValues returns.
        for (std::size_t i = 0; i < SaleInsertWidth(); ++i) marks += i ? ", ?" : "?";
        insertBatch = std::make_unique<SqliteStatement>(
            file.Handle(),
            "INSERT INTO batches (batch, store, scale, number, sales, received, digest) VALUES (?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT DO NOTHING",
            Role);
        insertSale = std::make_unique<SqliteStatement>(file.Handle(),
                                                       "INSERT INTO sales (" + SaleInsertColumns() + ") VALUES (" + marks + ")",
                                                       Role);
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so both
    // go before the file does.
    ~SqliteSales() override {
        insertBatch.reset();
        insertSale.reset();
    }

    // IMMEDIATE takes the write lock at once. Waiting for another writer happens here, before any
    // row is written, and not at the first insert.
    void Begin() override { file.Exec("BEGIN IMMEDIATE"); }
    void Commit() override { file.Exec("COMMIT"); }
    // Uses sqlite3_exec directly because file.Exec throws and this method is noexcept. An error,
    // such as no open transaction, is ignored.
    void Rollback() noexcept override { sqlite3_exec(file.Handle(), "ROLLBACK", nullptr, nullptr, nullptr); }

    BatchAdded AddRows(const ReceivedBatch& batch) override {
        return AddBatchRows(
            batch,
            [&](const ReceivedBatch& row) {
                // SQLite refuses to bind to a statement that has been stepped and not reset.
                // Resetting before use also covers a previous run that ended in an exception.
                insertBatch->Reset();
                insertBatch->Bind(1, row.id).Bind(2, row.store).Bind(3, row.scale).Bind(4, row.number);
                insertBatch->Bind(5, static_cast<int64_t>(row.records.size())).Bind(6, UtcNow()).Bind(7, row.digest);
                insertBatch->Step();
                // Read straight after the insert, before another change replaces the count: 1 for
                // a new row, 0 when the id was taken.
                return file.Changes() > 0;
            },
            [&](const std::string& id) -> std::optional<std::string> {
                // Prepared on the spot, as it is needed only when a batch id is already taken.
                SqliteStatement digest(file.Handle(), "SELECT digest FROM batches WHERE batch = ?", Role);
                digest.Bind(1, id);
                if (!digest.Step()) return std::nullopt;
                return digest.Text(0);
            },
            [&](const ReceivedBatch& row) {
                for (std::size_t seq = 0; seq < row.records.size(); ++seq) {
                    insertSale->Reset();
                    const auto values = SaleValues(row, seq);
                    // Parameters count from 1, the vector from 0. Numbers are bound as text, and
                    // SQLite converts them by the affinity of their INTEGER or REAL column.
                    for (std::size_t i = 0; i < values.size(); ++i) insertSale->Bind(static_cast<int>(i + 1), values[i]);
                    insertSale->Step();
                }
            });
    }

    std::vector<SaleRow> Query(const SalesQuery& query) override {
        std::vector<std::string> values;
        const std::string where = QueryCondition(query, false, values);
        SqliteStatement select(file.Handle(), SalesSelect() + where + SalesOrder(), Role);
        // QueryCondition returns the values in the order of its "?" marks, so binding by position
        // is enough.
        for (std::size_t i = 0; i < values.size(); ++i) select.Bind(static_cast<int>(i + 1), values[i]);
        std::vector<SaleRow> rows;
        // A stored record that does not parse becomes a discarded JSON value instead of an
        // exception.
        while (select.Step())
            rows.push_back({select.Text(0), select.Text(1), select.Text(2), select.Integer(3),
                            nlohmann::ordered_json::parse(select.Text(4), nullptr, false)});
        return rows;
    }

    int64_t CountSales() override {
        SqliteStatement count(file.Handle(), "SELECT count(*) FROM sales", Role);
        // count(*) yields one row even for an empty table, so the answer of Step needs no check.
        count.Step();
        return count.Integer(0);
    }

private:
    // Declared before the statements, which need its handle when they are built and must be gone
    // before it closes.
    SqliteFile file;
    std::unique_ptr<SqliteStatement> insertBatch, insertSale;
};

}  // namespace

std::unique_ptr<SalesDatabase> OpenSqliteSales(const std::string& path) { return std::make_unique<SqliteSales>(path); }

}  // namespace kalto::chain
