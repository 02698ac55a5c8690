#pragma once
// The records file of a push job, checked whole exactly as `kalto plu push` (hotkeys, messages,
// nutrition-table, nutrition push) checks it before it sends anything: the kalto tool's own
// reader and field rules, every fault with its line, column and field. Nothing is published
// when there is one.
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/chain/job.hpp"

namespace kalto::chain {

// Throws ChainError(Input) with every fault found (the kalto tool's text) for a file that does
// not pass; notes (fields left out, a HotKey not sent) go to `notes`. settingsPath: the scale
// settings the checks follow (price decimals, the item layout), empty for the defaults.
// Answers the checked records, typed as the scale API takes them (a CSV file's cells as numbers
// and booleans, "2,49" of a semicolon-separated file as 2.49), in file order, as a JSON array.
// separator: a CSV file's (",", ";" or "tab"), empty: found from its header row.
nlohmann::json CheckRecordsFile(JobKind kind, const std::string& path, const std::string& settingsPath, std::ostream& notes,
                                const std::string& separator = "");

}  // namespace kalto::chain
