/*
 * Turns a target into a lock file name and keeps the FileLock in the object. The constructor
 * settles name and folder first, then polls until the lock is won, the user interrupts or the
 * deadline passes. Only the winner writes its text, which a refused or waiting run reads back to
 * say who holds the scale.
 */
#include "tools/kalto/target_lock.hpp"

#include "platform/console.hpp"
#include "platform/replacing_file.hpp"
#include "platform/system.hpp"
#include "platform/user_folders.hpp"
#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/file_paths.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {
namespace {

constexpr int32_t PollMs = 200;

// Who holds the lock, as the holder wrote it.
std::string HolderOf(FileLock& lock) {
    // The text can be empty, because a holder takes the lock before it writes its words.
    std::string who = Trim(lock.ReadText());
    return who.empty() ? "another kalto" : who;
}

}  // namespace

std::string LockName(const TargetSpec& target) {
    switch (target.kind) {
        // Host names ignore case, so "udp:Scale1:5001" and "udp:scale1:5001" must share one lock.
        case TargetSpec::Udp: return "udp:" + Lower(target.host) + ":" + std::to_string(target.port);
        case TargetSpec::Serial: return "serial:" + target.portName;
        case TargetSpec::Sim: break;
    }
    return "";
}

TargetLock::TargetLock(const TargetSpec& target, int32_t waitSeconds, const std::string& holder,
                       const std::function<void(const std::string&)>& waiting) {
    const std::string name = LockName(target);
    const std::string folder = UserRuntimeFolder();
    if (name.empty() || folder.empty()) return;  // nothing to share, or nowhere to say so
    try {
        lock = std::make_unique<FileLock>(InFolder(folder, "kalto-" + FileNamePart(name) + ".lock"));
    } catch (const FileError& e) {
        throw CliError(Exit::LocalError, e.what());
    }
    // Widened before multiplying, as the product passes 32 bits from 2147484 seconds on. With a
    // wait of 0 the deadline has already come, so the first failed try refuses.
    const int64_t deadline = MonotonicMs() + int64_t{waitSeconds} * 1000;
    for (bool told = false; !lock->TryLock(); told = true) {
        if (InterruptRequested()) throw CliError(Exit::Interrupted, "interrupted while waiting for " + name);
        if (MonotonicMs() >= deadline) {
            throw CliError(Exit::LocalError, name + " is in use by " + HolderOf(*lock) +
                                                 (waitSeconds > 0 ? "; waited " + std::to_string(waitSeconds) + " s" : "") +
                                                 " (--lock-wait SECONDS waits for it)");
        }
        if (!told && waiting)
            waiting(name + " is in use by " + HolderOf(*lock) + "; waiting up to " + std::to_string(waitSeconds) + " s");
        PauseMs(PollMs);
    }
    try {
        // Written only once the lock is won, or it would replace the words of the run that holds
        // it.
        lock->WriteText(holder + "\n");
    } catch (const FileError&) {
        // The lock holds without its words: a second run then says "another kalto".
    }
}

}  // namespace kalto::cli
