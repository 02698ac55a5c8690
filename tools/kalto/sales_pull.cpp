#include "tools/kalto/sales_pull.hpp"

#include <vector>

#include "tools/kalto/command_shapes.hpp"
#include "tools/kalto/sales_history.hpp"

namespace kalto::cli {
namespace {

const Noun Sales{"sale", "sales"};

}  // namespace

void SalesPull::Into(ScaleClient& session, RecordOutput& output, Progress* progress) {
    if (progress) progress->Begin("pull sales", 0, Sales);
    std::vector<Ordered> sales;
    int32_t total = 0;
    bool delivered = false;
    // With closing the library sends the closing once the last sale's callback returned: that
    // callback journals every sale and writes the output first, so the closing follows only
    // sales that are on the disk. A failure there stops the pull, and nothing is closed.
    const ScaleResult<> pulled = session.PullSales(
        close,
        [&](Ordered&& sale) {
            try {
                StopIfInterrupted(Sales, static_cast<int64_t>(sales.size()), total, output);
            } catch (const CliError& e) {
                throw CliError(e.Code(), std::string(e.what()) + "; the scale still holds its sales");
            }
            sales.push_back(std::move(sale));
            if (progress)
                progress->Update(static_cast<int64_t>(sales.size()), total);  // the scale said how many: a bar with the time left
            if (close && static_cast<int64_t>(sales.size()) == total) {
                Deliver(session, sales, output);
                output.Finish();
                delivered = true;
            }
        },
        total);
    if (progress) progress->End(pulled || delivered);
    if (!pulled && !delivered)
        session.Fail("sales pull after " + Sales.Count(static_cast<int64_t>(sales.size())) +
                         " (nothing written; the scale still holds its sales)",
                     pulled.Failure());
    if (!delivered) Deliver(session, sales, output);
    if (!pulled) closingFailure = pulled.Failure();
    closed = !close                                         ? Closing::NotAsked
             : pulled                                       ? Closing::Sent
             : closingFailure->code == KALTO_ERR_NOT_CLOSED ? Closing::SalesArrived
                                                            : Closing::Failed;
}

void SalesPull::Deliver(ScaleClient& session, const std::vector<Ordered>& sales, RecordOutput& output) {
    std::vector<std::string> texts;
    texts.reserve(sales.size());
    for (const Ordered& s : sales) texts.push_back(s.dump());
    received = static_cast<int64_t>(sales.size());
    if (journal && SalesJournal::Available()) {
        const std::string scale = session.Address();
        // The journal knows a sale again when the last pull of this scale still left it there.
        const SalesJournal::Held known = journal->HeldAfterPull(scale, false);
        const std::size_t knownCount = AlreadyHeld(known.records, texts);
        // What is left out of the output: only what a pull with closing received and did not close.
        if (close) repeated = static_cast<int64_t>(AlreadyHeld(journal->HeldAfterPull(scale, true).records, texts));
        pull = journal->RecordPull(scale, close, texts, known, knownCount);
    }
    for (std::size_t i = static_cast<std::size_t>(repeated); i < sales.size(); ++i) output.Add(sales[i]);
}

std::string SalesPull::CloseIfAsked(ScaleClient& session) {
    if (closed == Closing::NotAsked) return "";
    if (received == 0) return "nothing to close: the scale held no sales";
    if (pull != 0) journal->RecordClosing(pull, closed == Closing::Sent);
    if (closed == Closing::SalesArrived) {
        // How many it holds now, for the operator (the closing is off whatever this answers).
        const auto count = session.SaleCount();
        throw CliError(Exit::Failed, (count ? "the scale holds " + Sales.Count(*count) + " now, "
                                            : std::string("the scale recorded sales during the pull, ")) +
                                         std::to_string(received) +
                                         " were received: not closed (the next pull with --close takes the new ones, "
                                         "without the ones received now)");
    }
    if (closed == Closing::Failed)
        session.Fail("closing (the sales are written; the scale still holds them)", *closingFailure);
    return "closed: the scale dropped its " + Sales.Count(received);
}

}  // namespace kalto::cli
