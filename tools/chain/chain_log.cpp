/*
 * Writes log lines to stderr under one mutex, so that lines from several threads do not mix.
 */
#include "tools/chain/chain_log.hpp"

#include <cstdio>
#include <mutex>

#include "tools/chain/job.hpp"

namespace kalto::chain {

void Log(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s %s\n", UtcNow().c_str(), line.c_str());
    std::fflush(stderr);
}

}  // namespace kalto::chain
