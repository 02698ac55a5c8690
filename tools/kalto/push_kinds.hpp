#pragma once
// Each kind's push, prepared from a checked file once, shared read-only by every scale of a
// fleet; and each kind's pulled fields. One place for the single commands and the fleet.
#include <string>

#include "tools/kalto/command_shapes.hpp"
#include "tools/kalto/file_paths.hpp"  // FileNamePart, for the pulls' file names

namespace kalto::cli {

PreparedPush PreparePluPush(const Context& ctx, const std::string& file, const CheckOptions& options);
PreparedPush PrepareHotkeyPush(const Context& ctx, const std::string& file, const CheckOptions& options);
PreparedPush PrepareMessagePush(const Context& ctx, const std::string& file, const CheckOptions& options);
PreparedPush PrepareNutritionTablePush(const Context& ctx, const std::string& file, const CheckOptions& options);
// Items' nutrition values, sent after the table when one is given (its units scale them).
PreparedPush PrepareNutritionPush(const Context& ctx, const std::string& file, const std::string& tableFile,
                                  const CheckOptions& options);

OutputShape ItemShape(const Settings& settings);
OutputShape SaleShape(const Settings& settings);

// Pulls every item (or sale: no journal, no closing; tools/kalto/sales_pull.hpp does both) into
// `output`, with progress and Ctrl-C between records.
void PullItemsInto(ScaleClient& session, RecordOutput& output, Progress* progress);
void PullSalesInto(ScaleClient& session, RecordOutput& output, Progress* progress);

}  // namespace kalto::cli
