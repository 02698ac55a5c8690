#include <sys/stat.h>

#include <cstdio>

#include "tools/chain/atomic_file.hpp"
#include "tools/chain/batch_store.hpp"

namespace kalto::chain {

std::string BatchFilePath(const std::string& folder, const std::string& store, const std::string& scale, int64_t number) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(number));
    return folder + "/" + store + "/sales-" + scale + "-" + digits + ".jsonl";
}

BatchFiles::BatchFiles(std::string folder_) : folder(std::move(folder_)) { EnsureFolder(folder); }

bool BatchFiles::AddBatch(const ReceivedBatch& batch) {
    const std::string path = BatchFilePath(folder, batch.store, batch.scale, batch.number);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return false;
    std::string lines;
    for (const auto& r : batch.records) lines += r.dump() + "\n";
    EnsureFolder(folder + "/" + batch.store);
    WriteFileAtomically(path, lines);
    return true;
}

}  // namespace kalto::chain
