#pragma once
// `hq sales`: the sales of the head office's database, by store, scale and day, as CSV, JSON or
// JSON lines; each record starts with Store, Scale and Batch, then the sale's fields in the
// order of docs/FILES.md "Sales".
#include <ostream>
#include <string>

#include "tools/chain/sales_db.hpp"

namespace kalto::chain {

// format: "csv", "json" or "jsonl" (empty: from the output file's extension, else JSON lines).
// Writes to `path` (replaced when complete) or to `out`. Answers the number of sales written.
// Throws ChainError (Input for a bad format, Local for a file).
int64_t WriteSales(SalesDatabase& db, const SalesQuery& query, const std::string& format, const std::string& path,
                   std::ostream& out);

}  // namespace kalto::chain
