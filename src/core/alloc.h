// The readers' heap allocations, through one place: a failed one is counted, so that the
// job can tell memory running out from a damaged disc whatever reader met it, and a test
// can make the Nth allocation from now fail to see every such place handled.
#pragma once
#include <cstddef>
#include <cstdint>

void *lc_malloc(size_t n);
void *lc_calloc(size_t n, size_t size);
void *lc_realloc(void *p, size_t n);
// An allocation the caller can do without (a worker more, which it then does not start):
// counted and refused by a test like lc_malloc, but a failure is not a failure of the
// calling thread's work.
void *lc_malloc_spare(size_t n);

// The same for zlib's streams (its alloc_func and free_func): set as a z_stream's zalloc and
// zfree before its inflateInit.
void *lc_zalloc(void *opaque, unsigned items, unsigned size);
void lc_zfree(void *opaque, void *p);
// The same as lc_malloc_spare, for a stream the caller can do without (set as zalloc for
// its inflateInit alone).
void *lc_zalloc_spare(void *opaque, unsigned items, unsigned size);

// Allocations through the functions above that failed on the calling thread so far.
uint64_t lc_alloc_failures();
// Counts on the calling thread one failure met on another (a worker's, told to the thread
// that answers for the work).
void lc_alloc_fail_noted();
// Allocations made (or tried) through them on any thread so far.
uint64_t lc_alloc_calls();
// The largest single allocation asked for through them on any thread since the last call;
// the call starts the count again. For the tests that bound what an input may cost.
uint64_t lc_alloc_largest();
// For tests: the nth allocation from now (1 the next one) fails as if memory had run out;
// 0 makes none fail. One failure, then allocations succeed again.
void lc_alloc_fail_at(uint64_t nth);
