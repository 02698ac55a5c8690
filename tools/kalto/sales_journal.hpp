#pragma once
// The local journal of every sale `kalto sales pull` received, so that a sale that reached this
// host can always be found again (`kalto sales journal`). An SQLite file, append-only (its
// tables refuse updates and deletes), each pull written in one transaction that is on the disk
// when it returns, before any closing goes out. It also knows what a scale still holds after a
// closing that was skipped, so that the next pull of that scale does not deliver those sales a
// second time (tools/kalto/sales_history.hpp).
//
// SQLite is the distribution's library natively and compiled in on Windows (cmake/sqlite); a
// build without it keeps no journal: Available() is false and the pulls say so.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kalto::cli {

class SalesJournal {
public:
    // Opens the journal at path, making it (and its folder) when missing. Throws
    // CliError(LocalError) when it cannot. Safe to share between the threads of a fleet.
    explicit SalesJournal(const std::string& path);
    ~SalesJournal();
    SalesJournal(const SalesJournal&) = delete;
    SalesJournal& operator=(const SalesJournal&) = delete;

    // Whether this build keeps a journal.
    static bool Available();
    // --journal FILE, else $KALTO_SALES_JOURNAL, else sales-journal.db in the user's data folder
    // (platform/user_folders.hpp: $XDG_DATA_HOME/kalto or ~/.local/share/kalto; %LOCALAPPDATA%\kalto).
    static std::string PathFor(const std::string& given);
    const std::string& Path() const { return path; }

    // The sales (record texts in the scale's order) that the last pull of `scale` (with
    // closingAsked: the last that asked for the closing) received while the scale kept them: no
    // closing was asked, or it was skipped or failed. Empty when its closing was sent, or when
    // there was no such pull.
    struct Held {
        std::vector<std::string> records;
        std::vector<int64_t> firstReceipts;  // each one's first entry in the journal
    };
    Held HeldAfterPull(const std::string& scale, bool closingAsked);

    // One pull of `scale`: every record received, in order; the first `repeated` of them are
    // the `held` ones received before. On the disk when it returns. Its number.
    int64_t RecordPull(const std::string& scale, bool closingAsked, const std::vector<std::string>& records,
                       const Held& held, std::size_t repeated);
    // Whether the closing of that pull went out and was acknowledged.
    void RecordClosing(int64_t pull, bool sent);

    struct Entry {
        int64_t id = 0;
        std::string received;  // "YYYY-MM-DD hh:mm:ss", local time
        std::string scale;
        std::string record;  // the sale as JSON, fields of docs/FILES.md
    };
    // Every sale received, each once (its first receipt), oldest first; with `since`
    // ("YYYY-MM-DD" or "YYYY-MM-DD hh:mm[:ss]") only those received then or later.
    std::vector<Entry> Read(const std::string& since);

private:
    struct Db;
    std::string path;
    std::unique_ptr<Db> db;
    std::mutex mutex;
};

}  // namespace kalto::cli
