/*
 * Reports the system's available memory, lowered to an optional process-wide cap; a cap of 0 means
 * none.
 */
#include "core/cores.h"

#include <atomic>

static std::atomic<uint64_t> mem_cap{0};

uint64_t lc_mem_avail() {
    const uint64_t cap = mem_cap.load(std::memory_order_relaxed);
    const uint64_t sys = lc_sys_mem_avail();
    return cap != 0 && cap < sys ? cap : sys;
}

void lc_mem_avail_cap(uint64_t cap) {
    mem_cap.store(cap, std::memory_order_relaxed);
}
