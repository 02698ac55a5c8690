/*
 * Runs a sales query and writes each row as one record in the chosen format, passing the kalto
 * tool's errors on as ChainError.
 */
#include "tools/chain/hq_sales.hpp"

#include "tools/chain/chain_error.hpp"
#include "tools/kalto/push_kinds.hpp"
#include "tools/kalto/record_output.hpp"

namespace kalto::chain {

int64_t WriteSales(SalesDatabase& db, const SalesQuery& query, const std::string& format, const std::string& path,
                   std::ostream& out) {
    try {
        const cli::DataFormat chosen = cli::ChooseFormat(format, path);
        cli::OutputShape shape = cli::SaleShape(cli::ReadSettingsFor("").settings);
        // These names and their order match the keys each record starts with below.
        shape.columns.insert(shape.columns.begin(), {{"Store"}, {"Scale"}, {"Batch"}});
        cli::RecordOutput output(path, out, chosen, shape);
        for (const SaleRow& row : db.Query(query)) {
            cli::Ordered record = {{"Store", row.store}, {"Scale", row.scale}, {"Batch", row.batch}};
            // A stored sale that is not a JSON object still gives a record, with the three leading
            // fields alone.
            if (row.record.is_object()) record.update(row.record);
            output.Add(record);
        }
        output.Finish();
        return output.Count();
    } catch (const cli::CliError& e) {
        throw ChainError(e.what(), FailureFor(e.Code()));
    }
}

}  // namespace kalto::chain
