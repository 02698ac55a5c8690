/*
 * Replaces the global operator new and delete with versions over malloc() and free() that count
 * allocations per thread and keep the live and peak bytes of the whole process. Take() and Give()
 * both measure a block with malloc_usable_size(), so the same amount is added and later
 * subtracted; it may exceed the size asked for.
 */
#include "support/heap_counter.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace kalto::bench {
namespace {

thread_local uint64_t threadAllocations = 0;
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

void* Take(std::size_t size) {
    // malloc(0) may return null, which would look like exhausted memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    ++threadAllocations;
    const int64_t now = liveBytes += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak. With now at 500 and peak at 400, another thread storing 600
    // makes the exchange fail, and the loop ends.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Give(void* p) {
    if (p == nullptr) return;
    // The size has to be read before the block is freed.
    liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

uint64_t ThreadAllocations() { return threadAllocations; }
int64_t LiveHeapBytes() { return liveBytes.load(); }
int64_t PeakHeapBytes() { return peakBytes.load(); }
void ResetPeak() { peakBytes = liveBytes.load(); }

}  // namespace kalto::bench

// Aligned forms are not replaced: nothing in the driver asks for over-aligned memory.
void* operator new(std::size_t size) { return kalto::bench::Take(size); }
void* operator new[](std::size_t size) { return kalto::bench::Take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return kalto::bench::Take(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return kalto::bench::Take(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { kalto::bench::Give(p); }
void operator delete[](void* p) noexcept { kalto::bench::Give(p); }
// The size passed in is not needed, as Give() asks the allocator.
void operator delete(void* p, std::size_t) noexcept { kalto::bench::Give(p); }
void operator delete[](void* p, std::size_t) noexcept { kalto::bench::Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { kalto::bench::Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { kalto::bench::Give(p); }
