#pragma once
// The sales the console pulled, by the rules of "kalto sales pull --close": each scale's pull is
// written whole to a file of its own in DATA/sales/ (JSON lines, in place only once complete)
// before the scale is told to close, and the closing is sent only when the scale recorded no sale
// since. The pages read them back by date, and export them as CSV or as the spreadsheet CSV.
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/console/jobs.hpp"
#include "tools/kalto/record_output.hpp"

namespace kalto::console {

class SalesStore {
public:
    SalesStore(std::string folder, std::string settingsPath);  // reads the files pulled before

    // One scale's pull (and close, when asked) as a job's work.
    ScaleWork PullWork(const std::string& target, bool close);
    // The sales whose SaleTime falls within from..to (dates YYYY-MM-DD, inclusive; empty: open),
    // each with its Scale first.
    std::vector<cli::Ordered> Between(const std::string& from, const std::string& to) const;
    // The same as a CSV file's text (ExcelCsv: the spreadsheet form).
    std::string Export(const std::string& from, const std::string& to, cli::DataFormat format) const;

private:
    void Load(const std::string& path, const std::string& target);

    std::string folder;
    std::string settingsPath;  // the price decimals of the export
    mutable std::mutex mutex;
    std::vector<cli::Ordered> sales;
};

}  // namespace kalto::console
