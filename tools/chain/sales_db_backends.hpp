#pragma once
// What the two sales databases share: the schema, the insert's columns and values, the query.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/chain/sales_db.hpp"

namespace kalto::chain {

std::unique_ptr<SalesDatabase> OpenSqliteSales(const std::string& path);
std::unique_ptr<SalesDatabase> OpenPostgresSales(const std::string& url);

// CREATE TABLE/INDEX IF NOT EXISTS statements, separated by ';'.
std::string SalesSchema(bool postgres);
// "batch, seq, store, ..., record" and their count.
std::string SaleInsertColumns();
std::size_t SaleInsertWidth();
// The values of sale `seq` of the batch, in the order of SaleInsertColumns (nothing: null).
std::vector<std::optional<std::string>> SaleValues(const ReceivedBatch& batch, std::size_t seq);
// "SELECT store, scale, batch, seq, record FROM sales" and its ORDER BY part.
std::string SalesSelect();
std::string SalesOrder();
// The steps of AddBatch inside the backend's transaction: the batch's row (false when its id is
// taken), the digest stored under an id, the sales' rows. A batch whose id holds other sales
// goes in under BesideId. Answers what was done (on Duplicate the backend rolls back).
BatchAdded AddBatchRows(const ReceivedBatch& batch, const std::function<bool(const ReceivedBatch&)>& insertBatchRow,
                        const std::function<std::optional<std::string>(const std::string& id)>& storedDigest,
                        const std::function<void(const ReceivedBatch&)>& insertSales);

// A database's AddBatch and AddBatches over its transactions: one batch in a transaction of its
// own; a group in one transaction (one commit, one flush to the disk, for all), and when that
// fails each batch alone again, so a batch the database refuses cannot hold back the others.
class TransactionalSales : public SalesDatabase {
public:
    BatchAdded AddBatch(const ReceivedBatch& batch) final;
    std::vector<BatchOutcome> AddBatches(const std::vector<ReceivedBatch>& batches) final;

protected:
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;
    // The batch's rows inside the open transaction; throws ChainError(Local).
    virtual BatchAdded AddRows(const ReceivedBatch& batch) = 0;
};

}  // namespace kalto::chain
