#pragma once
// The sales the console pulls, by the rules of `kalto sales pull`: every sale goes into the sales
// journal (tools/kalto/sales_journal.hpp, SQLite, on the disk before any closing), sales a scale
// kept after a skipped closing are not taken twice, and the closing goes out only when the scale
// holds exactly the sales received (tools/kalto/sales_pull.hpp). The pages read the journal back
// by the sales' dates, and export them as CSV or as the spreadsheet CSV.
#include <memory>
#include <string>
#include <vector>

#include "tools/console/jobs.hpp"
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/sales_journal.hpp"

namespace kalto::console {

class SalesStore {
public:
    // The journal at journalPath (made when missing); settingsPath gives the export's decimals.
    SalesStore(const std::string& journalPath, std::string settingsPath);

    const std::string& JournalPath() const { return journal->Path(); }
    // One scale's pull (and closing, when asked) as a job's work.
    ScaleWork PullWork(bool close);
    // Every sale journaled whose SaleTime falls within from..to (dates YYYY-MM-DD, inclusive;
    // empty: open), each once, with the Scale it came from first.
    std::vector<cli::Ordered> Between(const std::string& from, const std::string& to) const;
    // The same as a CSV file's text (ExcelCsv: the spreadsheet form).
    std::string Export(const std::string& from, const std::string& to, cli::DataFormat format) const;

private:
    std::shared_ptr<cli::SalesJournal> journal;
    std::string settingsPath;
};

}  // namespace kalto::console
