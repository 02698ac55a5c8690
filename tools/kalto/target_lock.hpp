#pragma once
// One kalto at a time on one scale: a lock per target (an advisory lock on a file named after
// it in the user's runtime folder), taken before the login and dropped at the logout or when
// the process ends, however it ends. A second run on the same scale waits up to its wait, then
// refuses, naming who holds the scale.
#include <functional>
#include <memory>
#include <string>

#include "platform/file_lock.hpp"
#include "tools/kalto/target.hpp"

namespace kalto::cli {

// What names a scale for the lock: "udp:HOST:PORT", "serial:PORT" (any speed); "" for the
// embedded simulator, which is the tool's own.
std::string LockName(const TargetSpec& target);

class TargetLock {
public:
    // Takes the lock, waiting up to waitSeconds; throws CliError(LocalError) naming the holder
    // (or Interrupted after Ctrl-C while waiting). `holder` says who this run is; `waiting`, when
    // given, hears once that the scale is taken and this run waits for it (-v).
    TargetLock(const TargetSpec& target, int32_t waitSeconds, const std::string& holder,
               const std::function<void(const std::string&)>& waiting = {});

private:
    std::unique_ptr<FileLock> lock;
};

}  // namespace kalto::cli
