// What the worker threads of the decoders need from the system: how many cores this
// process may run on, how much memory it can have now, and a priority below the window's,
// so that the window keeps painting and answering while they decode (core/posix and
// core/win; the cap for the tests in cores.cpp).
#pragma once
#include <cstdint>

// The cores this process may run on (its affinity), at least 1.
int lc_cores();
// Lowers the calling thread's priority below the window's thread (Windows); elsewhere it
// leaves the thread as it is.
void lc_thread_below();

// Bytes of memory the system can give now without paging out (natively MemAvailable of
// /proc/meminfo, else the free pages; on Windows the available physical memory), at most
// the cap a test set; UINT64_MAX when the system does not say. The decoders start fewer
// workers, or none, when what the workers would hold does not fit in it.
uint64_t lc_mem_avail();
// What the decoders leave of it to the rest of the system when they count their workers.
inline constexpr uint64_t LC_MEM_KEEP = 256ull << 20;
// For tests: lc_mem_avail gives at most `cap` from now on; 0 lifts the cap.
void lc_mem_avail_cap(uint64_t cap);
// The system's own figure (core/posix, core/win).
uint64_t lc_sys_mem_avail();
