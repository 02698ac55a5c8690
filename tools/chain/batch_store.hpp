#pragma once
// Where the head office keeps the stores' sales batches: a database (sales_db.hpp) or one file
// per batch. Either way a batch is stored whole before the answer, and a batch stored once is
// recognised by its id when it comes again.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kalto::chain {

struct ReceivedBatch {
    std::string id;  // store/scale/number
    std::string store;
    std::string scale;
    int64_t number = 0;
    nlohmann::ordered_json records;  // an array of sale objects
};

class BatchStore {
public:
    virtual ~BatchStore() = default;
    // True when the batch was stored (safely: committed, or synced and renamed into place),
    // false when a batch of that id was there already (nothing changed). Throws ChainError(Local).
    virtual bool AddBatch(const ReceivedBatch& batch) = 0;
};

// One file per batch, DIR/<store>/sales-<scale>-<number, 8 digits>.jsonl (one sale a line),
// written whole by an atomic replace.
class BatchFiles : public BatchStore {
public:
    explicit BatchFiles(std::string folder);  // makes the folder; throws ChainError
    bool AddBatch(const ReceivedBatch& batch) override;

private:
    std::string folder;
};

// The file of one batch below the folder.
std::string BatchFilePath(const std::string& folder, const std::string& store, const std::string& scale, int64_t number);

}  // namespace kalto::chain
