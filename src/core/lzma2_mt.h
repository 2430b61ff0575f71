// LZMA2 on several cores. An LZMA2 stream is chunks, and a chunk that resets the dictionary
// (an uncompressed one with a reset, or an LZMA one with a reset and new properties) starts
// a run that decodes without anything before it. The chunk headers carry their packed and
// unpacked sizes, so the runs and their places in the output are found by reading the
// headers alone; worker threads decode the runs, each into its own output window, and the
// reader takes the output in stream order. The bytes are those of one thread's decoding,
// and the first damage in stream order is the one that counts. A stream without resets
// (written by one thread), or a machine of one core, gets no workers: the caller decodes
// it as before (lc_lzma2_mt_open gives null).
//
// Memory: each worker's run is one output window of the run's unpacked size (which is also
// its dictionary), at most LC_L2MT_RUN_MAX, and the runs in flight together at most
// LC_L2MT_MEM; a run past LC_L2MT_RUN_MAX, and everything after a header that cannot be
// read, is decoded on the reader's thread with the streaming decoder. Every allocation is
// made on the reader's thread (core/alloc counts a failed one there).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/lzma.h"

inline constexpr int LC_L2MT_WORKERS = 8;                 // at most, however many cores
inline constexpr uint64_t LC_L2MT_RUN_MAX = 256ull << 20; // a run's output window, at most
inline constexpr uint64_t LC_L2MT_MEM = 1ull << 30;       // the output windows in flight

// Reads exactly n bytes of the packed stream at `off` from its start; 0, or -1. Called on
// the reader's thread and on the workers', one call at a time.
typedef int (*lc_l2mt_read)(void *ctx, uint64_t off, void *buf, size_t n);

struct lc_l2mt;

// What lc_lzma2_mt_get gives, beside LC_LZMA_OK / LC_LZMA_BAD / LC_LZMA_MEM.
inline constexpr int LC_L2MT_CANCELLED = -3;
inline constexpr int LC_L2MT_IO = -4; // a read of the packed stream failed

// Workers for the stream of `packsize` packed bytes that gives `outsize` bytes, with the
// dictionary property `dictprop`, when it has a dictionary reset after its first run and
// `workers` (the cores to use, capped at LC_L2MT_WORKERS) is above 1; else null, with *rc
// LC_LZMA_OK (decode it on one thread), or LC_LZMA_MEM when memory ran out, or
// LC_L2MT_IO. `memcap` caps the streaming decoder of a tail as lc_lzma2_init does.
// `cancel` (may be null) stops every worker within a few milliseconds of being set.
lc_l2mt *lc_lzma2_mt_open(unsigned char dictprop, uint64_t packsize, uint64_t outsize,
                          lc_l2mt_read read, void *ctx, int workers, size_t memcap,
                          std::atomic<int> *cancel, int *rc);
// The next `want` bytes of the output into `out`: LC_LZMA_OK, or the first failure in
// stream order (LC_LZMA_BAD, LC_LZMA_MEM, LC_L2MT_CANCELLED, LC_L2MT_IO), which it gives
// again from then on.
int lc_lzma2_mt_get(lc_l2mt *m, unsigned char *out, size_t want);
// The cancel flag the workers watch from now on.
void lc_lzma2_mt_cancel_flag(lc_l2mt *m, std::atomic<int> *cancel);
// Stops every worker, waits for them and frees everything.
void lc_lzma2_mt_close(lc_l2mt *m);
// For the benchmarks and tests: the runs found so far (each begins with a dictionary reset).
uint64_t lc_lzma2_mt_runs(const lc_l2mt *m);

// Counts the chunks of an LZMA2 stream held whole in memory, and those of them that reset
// the dictionary; -1 when a header cannot be read.
int lc_lzma2_count_resets(const unsigned char *in, size_t n, uint64_t *chunks, uint64_t *resets);
