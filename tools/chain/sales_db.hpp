#pragma once
// The head office's sales database: one row per sale, with the store, the scale, the batch id
// and the sale record's fields. A batch goes in whole in one transaction or not at all, and the
// batch id is unique, so a batch that arrives twice changes nothing the second time. SQLite
// (one file, WAL, synchronous=FULL) by default; PostgreSQL for a postgresql:// URL. SQL with
// bound parameters only.
//
//   batches(batch PRIMARY KEY, store, scale, number, sales, received)   UNIQUE(store, scale, number)
//   sales(batch, seq, store, scale, day, lf_code, name, sale_time, quantity, weight, weight_unit,
//         unit_price, total_price, rebate, clerk, user_id, online_time, record)   PRIMARY KEY(batch, seq)
//
// `day` is the date of SaleTime (the scale's local time), `record` the sale as the scale API gave it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/chain/batch_store.hpp"

namespace kalto::chain {

struct SalesQuery {
    std::string store;    // empty: every store
    std::string scale;    // empty: every scale
    std::string dayFrom;  // YYYY-MM-DD, empty: no bound
    std::string dayTo;    // YYYY-MM-DD (included), empty: no bound
};

struct SaleRow {
    std::string store, scale, batch;
    int64_t seq = 0;
    nlohmann::ordered_json record;
};

class SalesDatabase : public BatchStore {
public:
    // The sales of the query, by store, scale, batch number and place in the batch.
    virtual std::vector<SaleRow> Query(const SalesQuery& query) = 0;
    virtual int64_t CountSales() = 0;
};

// A postgresql:// (or postgres://) URL opens PostgreSQL, anything else is an SQLite file.
// Makes the tables when they are missing. Throws ChainError(Local).
std::unique_ptr<SalesDatabase> OpenSalesDatabase(const std::string& where);
bool IsPostgresUrl(const std::string& where);

// The columns of one sale taken from its record (in the order of the table's field columns);
// a field that is absent or of another type is null.
struct SaleColumn {
    const char* column;
    const char* field;
    enum Type { Integer, Number, Text } type;
};
const std::vector<SaleColumn>& SaleColumns();
// The day of a SaleTime "YYYY-MM-DD hh:mm", or nothing.
std::optional<std::string> SaleDay(const nlohmann::ordered_json& record);
// The sql of the query's WHERE part with placeholders from `first` on, in the given style
// ('?' for SQLite, '$n' for PostgreSQL), and the values in order.
std::string QueryCondition(const SalesQuery& query, bool dollar, std::vector<std::string>& values);
// The text of a value for a bound parameter: numbers as JSON writes them, texts as they are;
// nothing for null or a value of the wrong type.
std::optional<std::string> ColumnText(const nlohmann::ordered_json& record, const SaleColumn& column);

}  // namespace kalto::chain
