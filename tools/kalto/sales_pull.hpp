#pragma once
// One scale's sales pull, for `kalto sales pull` and the fleet: every sale received goes into the
// local journal (tools/kalto/sales_journal.hpp), on the disk, before the output takes it and
// before any closing goes out. With closing asked, the sales an earlier pull received while the
// scale kept them (its closing was skipped) are recognised at the start of the scale's memory
// and not delivered again (tools/kalto/sales_history.hpp). The closing goes out only when the
// count the scale reports now is the count received.
#include <cstdint>
#include <memory>

#include "tools/kalto/progress.hpp"
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/sales_journal.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::cli {

class SalesPull {
public:
    // journal may be shared by the scales of a fleet; null only in builds without one.
    SalesPull(std::shared_ptr<SalesJournal> into, bool closing) : journal(std::move(into)), close(closing) {}

    // Every sale into `output` but those already received (with progress and Ctrl-C between
    // records); throws CliError when the pull fails (nothing is then journaled or written).
    void Into(ScaleSession& session, RecordOutput& output, Progress* progress);
    // Once the output is written: the closing, when asked and when the scale holds exactly the
    // sales received (none received: nothing to close). Throws CliError when it was not sent
    // (the scale keeps its sales; the next pull with closing does not deliver them again).
    // What happened, for a note: "closed: ..." or "".
    std::string CloseIfAsked(ScaleSession& session);

    int64_t Received() const { return received; }
    // Sales at the start of this pull that an earlier pull had received already.
    int64_t Repeated() const { return repeated; }

private:
    std::shared_ptr<SalesJournal> journal;
    bool close;
    int64_t pull = 0;
    int64_t received = 0;
    int64_t repeated = 0;
};

}  // namespace kalto::cli
