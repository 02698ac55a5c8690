#pragma once
// The agent's durable queue of sales batches (SQLite, WAL, synchronous=FULL: a committed batch
// survives a crash and a power cut). A batch is the records of one pull from one scale, with
// the stable id "store/scale/number"; numbers count per scale in the same transaction that
// stores the batch, so a number is never given twice.
//
// A batch is held until the scale confirmed its closing, then ready to publish; once the broker
// acknowledged it, sent; it goes only when the head office's receipt says its file is written
// (the broker's acknowledgement alone does not: a collector or broker that dies in between
// would lose it). A held batch
// left by a crash or an unconfirmed closing is settled at the scale's next pull: when the
// scale still holds those records (they lead the new pull), the new batch takes their place;
// otherwise the held batch was closed on the scale and becomes ready.
//
// The same database keeps the jobs: each is stored as it arrives (before the connection
// acknowledges it to the broker), runs from there (also after a crash), and its id stays when
// it is done, so a redelivered job is not run again. The highest sequence number accepted is
// kept with them: a job at or below it is refused.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace kalto::chain {

struct SalesBatch {
    std::string id;  // store/scale/outbox-number
    std::string scale;
    int64_t number = 0;
    std::vector<std::string> records;  // compact JSON objects
    bool ready = false;                // closed on the scale: to publish until its receipt
    bool sent = false;                 // the broker acknowledged it at least once
};

class Outbox {
public:
    // Opens or creates the database; throws ChainError.
    Outbox(const std::string& path, std::string store);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // One transaction: settles the scale's held batch against these records and stores them as
    // the scale's new held batch. Throws ChainError when the commit failed (nothing stored).
    SalesBatch AddPulled(const std::string& scale, const std::vector<std::string>& records);
    // The scale confirmed its closing: its held batch may go.
    void MarkReady(const std::string& id);
    // A pull that found no records: a held batch of the scale was closed on the scale.
    void SettleEmpty(const std::string& scale);
    // Ready batches (sent or not), oldest first (at most `limit`).
    std::vector<SalesBatch> Ready(int limit = 1000);
    std::optional<SalesBatch> Held(const std::string& scale);
    // The broker acknowledged the batch.
    void MarkSent(const std::string& id);
    // The head office's receipt: the batch leaves. False when no ready batch has that id (a
    // second receipt, or one for a batch still held).
    bool Receipted(const std::string& id);
    int64_t Count();
    int64_t CountSent();

    // This database's own random id, in every batch id.
    const std::string& Id() const { return outboxId; }

    bool JobSeen(const std::string& jobId);
    void MarkJobSeen(const std::string& jobId);
    // A signed job that arrived: stored to run (Accepted), already known (Seen), or at or below
    // the highest sequence number accepted so far (OutOfOrder, not stored). Throws ChainError
    // when the database cannot be read or written.
    enum class JobArrival { Accepted, Seen, OutOfOrder };
    JobArrival AcceptJob(const std::string& jobId, int64_t seq, const std::string& payload);
    // The stored jobs not yet done, in the order of their sequence numbers: (id, payload).
    std::vector<std::pair<std::string, std::string>> PendingJobs();
    int64_t JobHighWater();

private:
    void Exec(const char* sql);
    std::vector<SalesBatch> Select(const char* sql, const std::string& bind, int limit);

    sqlite3* db = nullptr;
    std::string store;
    std::string outboxId;
    std::mutex mutex;
};

// Whether the held records lead the pulled ones, so the scale still holds them.
bool StillOnScale(const std::vector<std::string>& held, const std::vector<std::string>& pulled);

}  // namespace kalto::chain
