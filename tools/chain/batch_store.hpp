#pragma once
// Where the head office keeps the stores' sales batches: a database (sales_db.hpp) or one file
// per batch. Either way a batch is stored whole before the answer, and a batch stored once is
// recognised by its id when it comes again. A batch that comes under a stored id with other
// sales (an outbox restored from a backup gives ids again) is never dropped: it is kept beside
// the first, under its id with ".<first 12 hex digits of its digest>" appended.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/chain/file_lock.hpp"

namespace kalto::chain {

struct ReceivedBatch {
    std::string id;  // store/scale/outbox-number
    std::string store;
    std::string scale;
    std::string outbox;  // the id of the store's outbox that made it
    int64_t number = 0;
    nlohmann::ordered_json records;  // an array of sale objects
    std::string digest;              // SHA-256 of records.dump(), hex
};

// What AddBatch did: a batch of that id and these sales was there already (nothing changed),
// it was stored, or another batch had its id and it was stored beside that one.
enum BatchAdded { Duplicate = 0, Stored = 1, KeptBeside = 2 };

// The batch's digest (computed when it has none).
std::string DigestOf(const ReceivedBatch& batch);
// The id a batch is kept under beside another of its id.
std::string BesideId(const ReceivedBatch& batch);

// One batch's outcome in a group: what AddBatch did, or nothing and why it was not stored.
struct BatchOutcome {
    std::optional<BatchAdded> added;
    std::string error;
};

class BatchStore {
public:
    virtual ~BatchStore() = default;
    // Stored safely (committed, or synced and renamed into place) unless Duplicate.
    // Throws ChainError(Local).
    virtual BatchAdded AddBatch(const ReceivedBatch& batch) = 0;
    // Several batches at once, each whole or not at all, every one stored safely before this
    // returns (a database commits them together). This one: AddBatch for each.
    virtual std::vector<BatchOutcome> AddBatches(const std::vector<ReceivedBatch>& batches);
};

// One file per batch, DIR/<store>/sales-<scale>-<outbox>-<number, 8 digits>.jsonl (one sale a
// line), written whole by an atomic replace; one beside it ends .<digest>.jsonl. One collector
// per folder: a lock file in it says so.
class BatchFiles : public BatchStore {
public:
    explicit BatchFiles(std::string folder);  // makes the folder; throws ChainError
    ~BatchFiles() override;
    BatchAdded AddBatch(const ReceivedBatch& batch) override;

private:
    std::string folder;
    std::unique_ptr<FileLock> lock;
};

// The file of one batch below the folder.
std::string BatchFilePath(const std::string& folder, const ReceivedBatch& batch);

}  // namespace kalto::chain
