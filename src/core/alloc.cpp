/*
 * Wraps the C heap calls, numbering each request from a counter shared by all threads and tallying
 * failures per thread. A request first passes fails_now, which may refuse it before the heap is
 * asked, then counted, which keeps the largest size. The memory is the C heap's own, so plain free
 * releases it.
 */
#include "core/alloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

static std::atomic<uint64_t> alloc_calls{0};
static std::atomic<uint64_t> alloc_fail_at{0}; // the value of alloc_calls that fails, 0 for none
static std::atomic<uint64_t> alloc_largest{0};
static thread_local uint64_t t_failures = 0;

// Counts the call; true when it is the one a test asked to fail.
static bool fails_now() {
    uint64_t k = alloc_calls.fetch_add(1, std::memory_order_relaxed) + 1;
    uint64_t at = alloc_fail_at.load(std::memory_order_relaxed);
    // The exchange to 0 disarms the trigger, so one armed number fails one call.
    return at != 0 && k == at && alloc_fail_at.compare_exchange_strong(at, 0);
}

// A request for nothing may give null without memory having run out.
static void *counted(void *p, size_t n) {
    uint64_t seen = alloc_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once another thread has stored a size at
    // least as large.
    while (n > seen && !alloc_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
    if (!p && n) t_failures++;
    return p;
}

void *lc_malloc(size_t n) {
    return counted(fails_now() ? nullptr : malloc(n), n);
}

void *lc_malloc_spare(size_t n) {
    void *p = fails_now() ? nullptr : malloc(n);
    // A refusal bypasses counted, which would add it to t_failures.
    return p ? counted(p, n) : nullptr;
}

void *lc_calloc(size_t n, size_t size) {
    return counted(fails_now() ? nullptr : calloc(n, size), n * size);
}

void *lc_realloc(void *p, size_t n) {
    return counted(fails_now() ? nullptr : realloc(p, n), n);
}

void *lc_zalloc(void *, unsigned items, unsigned size) {
    return lc_calloc(items, size);
}

void *lc_zalloc_spare(void *, unsigned items, unsigned size) {
    const size_t n = (size_t)items * size;
    void *p = lc_malloc_spare(n);
    if (p) memset(p, 0, n);
    return p;
}

void lc_zfree(void *, void *p) {
    free(p);
}

uint64_t lc_alloc_failures() {
    return t_failures;
}

void lc_alloc_fail_noted() {
    t_failures++;
}

uint64_t lc_alloc_calls() {
    return alloc_calls.load(std::memory_order_relaxed);
}

uint64_t lc_alloc_largest() {
    return alloc_largest.exchange(0, std::memory_order_relaxed);
}

void lc_alloc_fail_at(uint64_t nth) {
    // After 10 calls, nth = 1 stores 11, the number the next call takes.
    alloc_fail_at.store(nth ? alloc_calls.load(std::memory_order_relaxed) + nth : 0,
                        std::memory_order_relaxed);
}
