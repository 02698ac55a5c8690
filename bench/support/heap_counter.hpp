#pragma once
// Counts what operator new hands out, for the figures on allocations and peak memory. The
// replaced operators live in heap_counter.cpp and serve the whole benchmark program.
#include <cstddef>
#include <cstdint>

namespace kalto::bench {

// Allocations made by the calling thread since it started.
uint64_t ThreadAllocations();
// Bytes live on the heap (all threads, through operator new) and the highest that figure
// reached since the last ResetPeak().
int64_t LiveHeapBytes();
int64_t PeakHeapBytes();
void ResetPeak();

}  // namespace kalto::bench
