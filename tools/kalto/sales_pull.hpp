#pragma once
// One scale's sales pull, for `kalto sales pull` and the fleet: every sale received goes into the
// local journal (tools/kalto/sales_journal.hpp), on the disk, before the output takes it and
// before any closing goes out. With closing asked, the sales an earlier pull received while the
// scale kept them (its closing was skipped) are recognised at the start of the scale's memory
// and not delivered again (tools/kalto/sales_history.hpp). The closing is the library's, inside
// its sales pull: it goes out after the last sale's callback, which journals and writes them, and
// only when the count the scale reports then is still the count received.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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
    void Into(ScaleClient& session, RecordOutput& output, Progress* progress);
    // Once the output is written: how the closing went, into the journal. Throws CliError when it
    // was not sent (the scale keeps its sales; the next pull with closing does not deliver them
    // again). What happened, for a note: "closed: ...", "nothing to close: ..." or "".
    std::string CloseIfAsked(ScaleClient& session);

    int64_t Received() const { return received; }
    // Sales at the start of this pull that an earlier pull had received already.
    int64_t Repeated() const { return repeated; }

private:
    enum class Closing { NotAsked, Sent, SalesArrived, Failed };
    // The sales into the journal and the output (those an earlier pull received left out).
    void Deliver(ScaleClient& session, const std::vector<Ordered>& sales, RecordOutput& output);

    std::shared_ptr<SalesJournal> journal;
    Closing closed = Closing::NotAsked;
    std::optional<ScaleFailure> closingFailure;  // how the pull ended when the closing was not sent
    bool close;
    int64_t pull = 0;
    int64_t received = 0;
    int64_t repeated = 0;
};

}  // namespace kalto::cli
