// The sales database in PostgreSQL (libpq): one transaction per batch, the sales inserted in
// multi-row statements of bound parameters; a connection that broke is reset before the next batch.
// The URL is never logged (it may carry a password: prefer a passfile, see docs/CHAIN.md).
#include <libpq-fe.h>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/sales_db_backends.hpp"

namespace kalto::chain {

namespace {

// Keeps a statement within the protocol's limit of 65535 parameters: 500 rows of 19 values make
// 9500. Check this product when columns are added.
constexpr std::size_t RowsPerInsert = 500;

// A PGresult belongs to libpq and must be released with PQclear, not delete.
struct ClearResult {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// Owns one libpq connection and runs everything over it. Apart from ROLLBACK, statements go
// through Run, which turns a failure into ChainError, the type TransactionalSales catches in order
// to roll back.
class PostgresSales : public TransactionalSales {
public:
    explicit PostgresSales(const std::string& url) : conn(PQconnectdb(url.c_str())) {
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            // Copied into a string because the message belongs to the connection that PQfinish
            // frees next.
            const std::string why = conn ? PQerrorMessage(conn) : "out of memory";
            PQfinish(conn);
            conn = nullptr;
            throw ChainError("cannot connect to the PostgreSQL sales database: " + Trimmed(why), Failure::Local);
        }
        Command(SalesSchema(true), {});
    }
    ~PostgresSales() override { PQfinish(conn); }

    void Begin() override {
        // PQreset opens a new session with the same settings. It is done only here, before BEGIN,
        // because a reset within a transaction would lose the rows already sent.
        if (PQstatus(conn) != CONNECTION_OK) PQreset(conn);
        Command("BEGIN", {});
    }
    void Commit() override { Command("COMMIT", {}); }
    // Calls PQexec directly, since Command throws and this method is noexcept. The result is
    // released without a look at its status.
    void Rollback() noexcept override { PQclear(PQexec(conn, "ROLLBACK")); }

    BatchAdded AddRows(const ReceivedBatch& batch) override {
        return AddBatchRows(
            batch,
            [&](const ReceivedBatch& row) {
                // On a conflict the insert succeeds with a count of "0" instead of raising an
                // error. That matters here, because an error would abort the transaction and the
                // digest could no longer be read in it.
                return Command(
                           "INSERT INTO batches (batch, store, scale, number, sales, received, digest) "
                           "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT DO NOTHING",
                           {row.id, row.store, row.scale, std::to_string(row.number), std::to_string(row.records.size()),
                            UtcNow(), row.digest}) != "0";
            },
            [&](const std::string& id) -> std::optional<std::string> {
                const Result r = Run("SELECT digest FROM batches WHERE batch = $1", {id}, PGRES_TUPLES_OK);
                // No row and a null digest both answer nothing, which equals no digest, so
                // AddBatchRows keeps the batch beside the stored one.
                if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return std::nullopt;
                return std::string(PQgetvalue(r.get(), 0, 0));
            },
            [&](const ReceivedBatch& row) {
                // 1200 sales go out as statements of 500, 500 and 200 rows; a batch without sales
                // sends none.
                for (std::size_t first = 0; first < row.records.size(); first += RowsPerInsert) {
                    const std::size_t n = std::min(RowsPerInsert, row.records.size() - first);
                    std::string sql = "INSERT INTO sales (" + SaleInsertColumns() + ") VALUES ";
                    std::vector<std::optional<std::string>> values;
                    for (std::size_t i = 0; i < n; ++i) {
                        sql += i ? ", (" : "(";
                        // Numbering runs on across the rows: the first row uses $1 to $19, and
                        // with 19 values gathered the second starts at $20. The row's values are
                        // therefore appended only after its placeholders are written.
                        for (std::size_t c = 0; c < SaleInsertWidth(); ++c)
                            sql += (c ? ", $" : "$") + std::to_string(values.size() + c + 1);
                        sql += ")";
                        auto one = SaleValues(row, first + i);
                        values.insert(values.end(), one.begin(), one.end());
                    }
                    Command(sql, values);
                }
            });
    }

    std::vector<SaleRow> Query(const SalesQuery& query) override {
        std::vector<std::string> conditions;
        const std::string where = QueryCondition(query, true, conditions);
        // Run takes optional values, so the plain strings are converted; none of them is null
        // here.
        std::vector<std::optional<std::string>> values(conditions.begin(), conditions.end());
        const Result r = Run(SalesSelect() + where + SalesOrder(), values, PGRES_TUPLES_OK);
        std::vector<SaleRow> rows;
        // Values arrive as text, hence stoll for seq. Parsing is told not to throw, so a record
        // that is not valid JSON comes back as a discarded value and the other rows are still
        // answered.
        for (int i = 0; i < PQntuples(r.get()); ++i)
            rows.push_back({PQgetvalue(r.get(), i, 0), PQgetvalue(r.get(), i, 1), PQgetvalue(r.get(), i, 2),
                            std::stoll(PQgetvalue(r.get(), i, 3)),
                            nlohmann::ordered_json::parse(PQgetvalue(r.get(), i, 4), nullptr, false)});
        return rows;
    }

    int64_t CountSales() override {
        const Result r = Run("SELECT count(*) FROM sales", {}, PGRES_TUPLES_OK);
        return std::stoll(PQgetvalue(r.get(), 0, 0));
    }

private:
    // libpq ends its messages with a newline, which would otherwise break the error text.
    static std::string Trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    // Several statements (the schema) go without parameters; one statement with them.
    Result Run(const std::string& sql, const std::vector<std::optional<std::string>>& values, ExecStatusType wanted) {
        PGresult* res = nullptr;
        // PQexecParams accepts a single statement, so the schema has to use PQexec. That stops at
        // the first statement that fails and otherwise gives the last result, so the one status
        // check below covers them all.
        if (values.empty() && sql.find(';') != std::string::npos) {
            res = PQexec(conn, sql.c_str());
        } else {
            std::vector<const char*> params;
            // The pointers refer into values, which must stay unchanged until the call returns. A
            // null pointer is sent as SQL NULL.
            for (const auto& v : values) params.push_back(v ? v->c_str() : nullptr);
            // No parameter types are given, so the server infers them from the columns; numbers
            // can thus travel as text. The final 0 asks for results as text.
            res = PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(), nullptr, nullptr,
                               0);
        }
        // Takes ownership before the check, so that the result is released on the throwing path
        // too.
        Result r(res);
        if (!res || PQresultStatus(res) != wanted)
            throw ChainError("sales database: " + Trimmed(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)),
                             Failure::Local);
        return r;
    }

    // Answers the count of rows the command changed, as PostgreSQL gives it.
    std::string Command(const std::string& sql, const std::vector<std::optional<std::string>>& values) {
        const Result r = Run(sql, values, PGRES_COMMAND_OK);
        // Copied into the returned string, because the text belongs to the result released at the
        // end of this method.
        return PQcmdTuples(r.get());
    }

    PGconn* conn;
};

}  // namespace

std::unique_ptr<SalesDatabase> OpenPostgresSales(const std::string& url) { return std::make_unique<PostgresSales>(url); }

}  // namespace kalto::chain
