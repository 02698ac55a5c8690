/*
 * Keeps one process-wide set of open handle pointers behind one mutex, which each of the four
 * functions here holds until it returns.
 */
#include "interface/open_handles.hpp"

#include <mutex>
#include <unordered_set>

namespace kalto {
namespace {

struct OpenHandles {
    std::mutex mutex;
    std::unordered_set<ScaleHandle*> handles;
};

OpenHandles& Open() {
    static OpenHandles open;
    return open;
}

}  // namespace

void AddOpenHandle(ScaleHandle* h) {
    OpenHandles& o = Open();
    const std::lock_guard<std::mutex> hold(o.mutex);
    o.handles.insert(h);
}

// Of two threads closing the same handle, one gets true, so only that one goes on to delete it.
bool RemoveOpenHandle(ScaleHandle* h) {
    OpenHandles& o = Open();
    const std::lock_guard<std::mutex> hold(o.mutex);
    return o.handles.erase(h) == 1;
}

// The answer can be out of date once the lock is released; WhileOpen keeps it true during a call.
bool IsOpenHandle(ScaleHandle* h) {
    OpenHandles& o = Open();
    const std::lock_guard<std::mutex> hold(o.mutex);
    return o.handles.count(h) == 1;
}

bool WhileOpen(ScaleHandle* h, const std::function<void(ScaleHandle&)>& f) {
    OpenHandles& o = Open();
    const std::lock_guard<std::mutex> hold(o.mutex);
    if (o.handles.count(h) == 0) return false;
    // Runs under the lock, so f must not call back into these functions: the mutex is not
    // recursive.
    f(*h);
    return true;
}

}  // namespace kalto
