/*
 * Turns a pull from one scale into a job, and reads the journal back for listing and export. The
 * job writes through the shared journal; Between merges the scale into each stored record and
 * filters by day, and Export formats what Between returns. PullWork's job holds `this`, so the
 * store has to outlive the jobs made from it.
 */
#include "tools/console/sales_store.hpp"

#include <sstream>

#include "tools/kalto/push_kinds.hpp"
#include "tools/kalto/sales_pull.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::console {
namespace {

cli::OutputShape ShapeWithScale(const std::string& settingsPath) {
    cli::OutputShape shape = cli::SaleShape(cli::ReadSettingsFor(settingsPath).settings);
    // First, to match the Scale key that Between puts ahead of the record's own fields.
    shape.columns.insert(shape.columns.begin(), cli::OutputColumn{"Scale"});
    return shape;
}

// Days compare as text, which works because YYYY-MM-DD sorts by time: a SaleTime starting with
// 2027-01-03 falls within 2027-01-03 to 2027-01-03. A sale without a SaleTime text has an empty
// day, which sorts before a given `from`.
bool Within(const cli::Ordered& sale, const std::string& from, const std::string& to) {
    const auto& time = sale.contains("SaleTime") && sale["SaleTime"].is_string() ? sale["SaleTime"].get<std::string>() : "";
    const std::string day = time.substr(0, 10);
    if (!from.empty() && day < from) return false;
    if (!to.empty() && day > to) return false;
    return true;
}

}  // namespace

SalesStore::SalesStore(const std::string& journalPath, std::string s)
    : journal(std::make_shared<cli::SalesJournal>(journalPath)), settingsPath(std::move(s)) {}

ScaleWork SalesStore::PullWork(bool close) {
    return [this, close](cli::ScaleClient& session, cli::Progress& progress) {
        cli::SalesPull pull(journal, close);
        std::ostringstream unused;  // the journal keeps them; no file of its own
        cli::RecordOutput output("", unused, cli::DataFormat::JsonLines, cli::SaleShape(session.GetSettings()));
        pull.Into(session, output, &progress);
        output.Finish();
        ScaleOutcome out;
        out.ok = true;
        out.detail = std::to_string(pull.Received()) + " sales";
        // 12 received with 3 repeated reads "12 sales (3 of them taken before, not again)".
        if (pull.Repeated() > 0) out.detail += " (" + std::to_string(pull.Repeated()) + " of them taken before, not again)";
        const std::string closed = pull.CloseIfAsked(session);
        if (!closed.empty()) out.detail += ", " + closed;
        return out;
    };
}

std::vector<cli::Ordered> SalesStore::Between(const std::string& from, const std::string& to) const {
    std::vector<cli::Ordered> out;
    for (const cli::SalesJournal::Entry& e : journal->Read("")) {
        cli::Ordered sale = cli::Ordered::object();
        sale["Scale"] = e.scale;
        sale.update(cli::Ordered::parse(e.record));
        if (Within(sale, from, to)) out.push_back(std::move(sale));
    }
    return out;
}

std::string SalesStore::Export(const std::string& from, const std::string& to, cli::DataFormat format) const {
    std::ostringstream text;
    {
        cli::RecordOutput output("", text, format, ShapeWithScale(settingsPath));
        for (const cli::Ordered& s : Between(from, to)) output.Add(s);
        output.Finish();
    }
    // Read after Finish and after `output` is gone, so the text is complete.
    return text.str();
}

}  // namespace kalto::console
