// The sales database in one SQLite file (sqlite_db.hpp: WAL, synchronous=FULL, so a batch's
// commit is on the disk before its receipt goes to the store), one IMMEDIATE transaction per batch.
#include "tools/chain/chain_error.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/sales_db_backends.hpp"
#include "tools/chain/sqlite_db.hpp"

namespace kalto::chain {

namespace {

constexpr const char* Role = "sales database";

class SqliteSales : public SalesDatabase {
public:
    explicit SqliteSales(const std::string& path) : file(path, Role) {
        file.Exec(SalesSchema(false));
        std::string marks;
        for (std::size_t i = 0; i < SaleInsertWidth(); ++i) marks += i ? ", ?" : "?";
        insertBatch = std::make_unique<SqliteStatement>(
            file.Handle(),
            "INSERT INTO batches (batch, store, scale, number, sales, received) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT DO NOTHING",
            Role);
        insertSale = std::make_unique<SqliteStatement>(
            file.Handle(), "INSERT INTO sales (" + SaleInsertColumns() + ") VALUES (" + marks + ")", Role);
    }
    ~SqliteSales() override {
        insertBatch.reset();
        insertSale.reset();
    }

    bool AddBatch(const ReceivedBatch& batch) override {
        file.Exec("BEGIN IMMEDIATE");
        try {
            insertBatch->Reset();
            insertBatch->Bind(1, batch.id).Bind(2, batch.store).Bind(3, batch.scale).Bind(4, batch.number);
            insertBatch->Bind(5, static_cast<int64_t>(batch.records.size())).Bind(6, UtcNow());
            insertBatch->Step();
            if (file.Changes() == 0) {
                file.Exec("ROLLBACK");
                return false;
            }
            for (std::size_t seq = 0; seq < batch.records.size(); ++seq) {
                insertSale->Reset();
                const auto values = SaleValues(batch, seq);
                for (std::size_t i = 0; i < values.size(); ++i) insertSale->Bind(static_cast<int>(i + 1), values[i]);
                insertSale->Step();
            }
            file.Exec("COMMIT");
        } catch (const ChainError&) {
            sqlite3_exec(file.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return true;
    }

    std::vector<SaleRow> Query(const SalesQuery& query) override {
        std::vector<std::string> values;
        const std::string where = QueryCondition(query, false, values);
        SqliteStatement select(file.Handle(), SalesSelect() + where + SalesOrder(), Role);
        for (std::size_t i = 0; i < values.size(); ++i) select.Bind(static_cast<int>(i + 1), values[i]);
        std::vector<SaleRow> rows;
        while (select.Step())
            rows.push_back({select.Text(0), select.Text(1), select.Text(2), select.Integer(3),
                            nlohmann::ordered_json::parse(select.Text(4), nullptr, false)});
        return rows;
    }

    int64_t CountSales() override {
        SqliteStatement count(file.Handle(), "SELECT count(*) FROM sales", Role);
        count.Step();
        return count.Integer(0);
    }

private:
    SqliteFile file;
    std::unique_ptr<SqliteStatement> insertBatch, insertSale;
};

}  // namespace

std::unique_ptr<SalesDatabase> OpenSqliteSales(const std::string& path) { return std::make_unique<SqliteSales>(path); }

}  // namespace kalto::chain
