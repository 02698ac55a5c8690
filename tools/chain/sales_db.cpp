/*
 * Turns received batches into rows and sales queries into SQL for both backends, and picks the
 * backend from the address given. SaleColumns is the shared table: schema, insert columns and
 * values walk it in the same order, so a value lands under its column by position alone.
 * TransactionalSales opens a transaction, calls the backend's AddRows, which hands its own
 * statements to AddBatchRows as callbacks, then commits or rolls back.
 */
#include "tools/chain/sales_db.hpp"

#include <functional>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/sales_db_backends.hpp"

namespace kalto::chain {

// Built on the first call and shared afterwards. The order matters to SalesSchema,
// SaleInsertColumns and SaleValues alike. A new entry reaches only tables created later, because
// the schema uses CREATE TABLE IF NOT EXISTS and does not alter an existing one.
const std::vector<SaleColumn>& SaleColumns() {
    static const std::vector<SaleColumn> columns{
        {"lf_code", "LFCode", SaleColumn::Integer},      {"name", "Name", SaleColumn::Text},
        {"sale_time", "SaleTime", SaleColumn::Text},     {"quantity", "Quantity", SaleColumn::Integer},
        {"weight", "Weight", SaleColumn::Number},        {"weight_unit", "WeightUnit", SaleColumn::Integer},
        {"unit_price", "UnitPrice", SaleColumn::Number}, {"total_price", "TotalPrice", SaleColumn::Number},
        {"rebate", "Rebate", SaleColumn::Integer},       {"clerk", "Clerk", SaleColumn::Integer},
        {"user_id", "UserID", SaleColumn::Integer},      {"online_time", "OnlineTime", SaleColumn::Text},
    };
    return columns;
}

std::optional<std::string> SaleDay(const nlohmann::ordered_json& record) {
    const auto it = record.find("SaleTime");
    if (it == record.end() || !it->is_string()) return std::nullopt;
    const std::string t = it->get<std::string>();
    // The length test comes first so that positions 4 and 7 exist. "2024-03-09 14:05" gives
    // "2024-03-09"; the digits themselves are not checked.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    return t.substr(0, 10);
}

std::optional<std::string> ColumnText(const nlohmann::ordered_json& record, const SaleColumn& column) {
    const auto it = record.find(column.field);
    if (it == record.end()) return std::nullopt;
    switch (column.type) {
        case SaleColumn::Integer:
            // The JSON type decides, not the value: 3 is stored in an Integer column, while 3.0 is
            // a float and becomes null. A Number column takes both.
            if (it->is_number_integer()) return it->dump();
            return std::nullopt;
        case SaleColumn::Number:
            if (it->is_number()) return it->dump();
            return std::nullopt;
        case SaleColumn::Text:
            if (it->is_string()) return it->get<std::string>();
            return std::nullopt;
    }
    return std::nullopt;
}

// Builds the condition and the value list in step, so the nth placeholder belongs to the nth
// value. With store "s1", no scale and dayTo "2024-05-31" the PostgreSQL text is " WHERE store =
// $1 AND day <= $2".
std::string QueryCondition(const SalesQuery& query, bool dollar, std::vector<std::string>& values) {
    std::string sql;
    auto add = [&](const char* condition, const std::string& value) {
        if (value.empty()) return;
        // Pushed before the placeholder is written, since the new size is the 1-based number that
        // follows "$".
        values.push_back(value);
        sql += sql.empty() ? " WHERE " : " AND ";
        sql += condition;
        sql += dollar ? "$" + std::to_string(values.size()) : std::string("?");
    };
    add("store = ", query.store);
    add("scale = ", query.scale);
    // Days compare as text, which for YYYY-MM-DD is also date order. A sale with a null day drops
    // out as soon as either bound is set.
    add("day >= ", query.dayFrom);
    add("day <= ", query.dayTo);
    return sql;
}

bool IsPostgresUrl(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::unique_ptr<SalesDatabase> OpenSalesDatabase(const std::string& where) {
    if (IsPostgresUrl(where)) return OpenPostgresSales(where);
    return OpenSqliteSales(where);
}

// Both dialects share one text and differ in the type names and the leading SET, which keeps
// PostgreSQL from sending a notice for each table or index that already exists. The batches table
// comes first because sales refers to it.
std::string SalesSchema(bool postgres) {
    const std::string integer = postgres ? "BIGINT" : "INTEGER";
    const std::string number = postgres ? "NUMERIC" : "REAL";
    std::string fields;
    for (const auto& c : SaleColumns())
        fields += std::string(", ") + c.column + " " +
                  (c.type == SaleColumn::Integer  ? integer
                   : c.type == SaleColumn::Number ? number
                                                  : std::string("TEXT"));
    return std::string(postgres ? "SET client_min_messages = warning;" : "") +
           "CREATE TABLE IF NOT EXISTS batches (batch TEXT PRIMARY KEY, store TEXT NOT NULL, scale TEXT NOT NULL, "
           "number " +
           integer + " NOT NULL, sales " + integer +
           " NOT NULL, received TEXT NOT NULL, digest TEXT);"
           "CREATE TABLE IF NOT EXISTS sales (batch TEXT NOT NULL REFERENCES batches (batch), seq " +
           integer + " NOT NULL, store TEXT NOT NULL, scale TEXT NOT NULL, number " + integer + " NOT NULL, day TEXT" +
           fields +
           ", record TEXT NOT NULL, PRIMARY KEY (batch, seq));"
           "CREATE INDEX IF NOT EXISTS sales_by_store_day ON sales (store, day);"
           "CREATE INDEX IF NOT EXISTS sales_by_day ON sales (day);";
}

std::string SaleInsertColumns() {
    std::string columns = "batch, seq, store, scale, number, day";
    for (const auto& c : SaleColumns()) columns += std::string(", ") + c.column;
    return columns + ", record";
}

// Six leading columns, the fields of SaleColumns and the record: 6 + 12 + 1 = 19. It must change
// together with SaleInsertColumns and SaleValues, as the backends build their placeholders from
// it.
std::size_t SaleInsertWidth() { return 6 + SaleColumns().size() + 1; }

// seq must be below the number of records; it is not checked here. The whole record is kept as
// JSON in the last value, so a field that became null in its column can still be read there.
std::vector<std::optional<std::string>> SaleValues(const ReceivedBatch& batch, std::size_t seq) {
    const auto& record = batch.records[seq];
    std::vector<std::optional<std::string>> v{batch.id,    std::to_string(seq),          batch.store,
                                              batch.scale, std::to_string(batch.number), SaleDay(record)};
    for (const auto& c : SaleColumns()) v.push_back(ColumnText(record, c));
    v.push_back(record.dump());
    return v;
}

// Both backends read these columns by position, 0 to 4, so a change of order here must be made in
// their Query as well.
std::string SalesSelect() { return "SELECT store, scale, batch, seq, record FROM sales"; }
// Sorting by number before batch keeps the batches of a scale in numeric order; the id separates
// batches that share a number, such as one kept beside another.
std::string SalesOrder() { return " ORDER BY store, scale, number, batch, seq"; }

BatchAdded AddBatchRows(const ReceivedBatch& batch, const std::function<bool(const ReceivedBatch&)>& insertBatchRow,
                        const std::function<std::optional<std::string>(const std::string& id)>& storedDigest,
                        const std::function<void(const ReceivedBatch&)>& insertSales) {
    // Works on a copy, because the digest is filled in and the id may be replaced; the callbacks
    // get this copy and not the caller's batch.
    ReceivedBatch row = batch;
    row.digest = DigestOf(batch);
    BatchAdded added = Stored;
    if (!insertBatchRow(row)) {
        // The same id with the same digest is a repeat. An id stored without a digest compares
        // unequal and is treated as holding other sales.
        if (storedDigest(row.id) == row.digest) return Duplicate;
        // Other sales under a stored id: kept beside them, never dropped.
        row.id = BesideId(row);
        // If that id is taken too, nothing has been written and the answer is Duplicate.
        if (!insertBatchRow(row)) return Duplicate;
        added = KeptBeside;
    }
    // Comes after the batch's row, which the sales rows refer to by foreign key.
    insertSales(row);
    return added;
}

BatchAdded TransactionalSales::AddBatch(const ReceivedBatch& batch) {
    // Outside the try: when Begin throws there is no transaction of ours to roll back.
    Begin();
    try {
        // Commit stands inside the try as well, so a failed commit is also rolled back before the
        // error goes on to the caller.
        const BatchAdded added = AddRows(batch);
        if (added == Duplicate) Rollback();
        else Commit();
        return added;
    } catch (const ChainError&) {
        Rollback();
        throw;
    }
}

std::vector<BatchOutcome> TransactionalSales::AddBatches(const std::vector<ReceivedBatch>& batches) {
    if (batches.size() > 1) {
        std::vector<BatchOutcome> out;
        try {
            Begin();
            // A Duplicate inside a group needs no rollback, since it added no rows; the others are
            // still committed with it.
            for (const auto& b : batches) out.push_back({AddRows(b), ""});
            Commit();
            return out;
        } catch (const ChainError&) {
            // The outcomes gathered so far are dropped with the transaction, because none of those
            // rows remain. Also reached when Begin failed, where the backends ignore the failing
            // ROLLBACK.
            Rollback();
        }
    }
    return BatchStore::AddBatches(batches);  // each alone
}

}  // namespace kalto::chain
