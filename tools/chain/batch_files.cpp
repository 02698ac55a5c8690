/*
 * Keeps sales batches as files, one JSON record a line. AddBatch derives the path from the batch,
 * compares any file already there with the new content, and so tells a repeat from a different
 * batch under the same id. AddBatches calls it for each batch of a group.
 */
#include <cstdio>
#include <fstream>
#include <optional>

#include "tools/chain/atomic_file.hpp"
#include "tools/chain/batch_store.hpp"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/job_signature.hpp"

namespace kalto::chain {

std::vector<BatchOutcome> BatchStore::AddBatches(const std::vector<ReceivedBatch>& batches) {
    std::vector<BatchOutcome> out;
    for (const auto& b : batches) {
        // Caught per batch, so one failure does not stop the rest; the outcomes stay in the order
        // of the batches.
        try {
            out.push_back({AddBatch(b), ""});
        } catch (const ChainError& e) {
            out.push_back({std::nullopt, e.what()});
        }
    }
    return out;
}

namespace {
std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

std::string DigestOf(const ReceivedBatch& batch) {
    return batch.digest.empty() ? Sha256Hex(batch.records.dump()) : batch.digest;
}

std::string BesideId(const ReceivedBatch& batch) { return batch.id + "." + DigestOf(batch).substr(0, 12); }

std::string BatchFilePath(const std::string& folder, const ReceivedBatch& batch) {
    char digits[24];
    // Number 17 becomes 00000017; numbers over eight digits are written in full, not cut.
    std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(batch.number));
    return folder + "/" + batch.store + "/sales-" + batch.scale + "-" + batch.outbox + "-" + digits + ".jsonl";
}

BatchFiles::BatchFiles(std::string folder_) : folder(std::move(folder_)) {
    // The folder must exist before the lock file can be created in it.
    EnsureFolder(folder);
    lock = std::make_unique<FileLock>(folder + "/.collect.lock", "collector writes to " + folder);
}

BatchFiles::~BatchFiles() = default;

BatchAdded BatchFiles::AddBatch(const ReceivedBatch& batch) {
    const std::string path = BatchFilePath(folder, batch);
    std::string lines;
    for (const auto& r : batch.records) lines += r.dump() + "\n";
    const auto held = ReadWhole(path);
    std::string target = path;
    if (held) {
        if (*held == lines) return Duplicate;
        // Cuts the six characters of ".jsonl" and puts the digest's start before a new one. The
        // name depends on the content, so a repeat of this batch finds its own file below.
        target = path.substr(0, path.size() - 6) + "." + DigestOf(batch).substr(0, 12) + ".jsonl";
        if (const auto beside = ReadWhole(target); beside && *beside == lines) return Duplicate;
    }
    EnsureFolder(folder + "/" + batch.store);
    WriteFileAtomically(target, lines);
    return held ? KeptBeside : Stored;
}

}  // namespace kalto::chain
