// LZMA2 on several cores. An LZMA2 stream is chunks, and a chunk that resets the dictionary
// (an uncompressed one with a reset, or an LZMA one with a reset and new properties) starts
// a run that decodes without anything before it. The chunk headers carry their packed and
// unpacked sizes, so the runs and their places in the output are found by reading the
// headers alone; worker threads decode the runs, each with a dictionary of its own, and the
// reader takes the output in stream order. The bytes are those of one thread's decoding,
// and the first damage in stream order is the one that counts. A stream without resets
// (written by one thread), or a machine of one core, gets no workers: the caller decodes
// it as before (lc_lzma2_mt_open gives null).
//
// Memory: each worker decodes with a streaming decoder over a dictionary of its own (the
// stream's dictionary, never more than the output) and makes its run's output one slice of
// LC_L2MT_CHUNK bytes at a time (the most one LZMA2 chunk unpacks to). The reader takes the
// slices of the run at the head in turn; a worker ahead of it whose slice is full puts it
// into the spill the caller gave (lc_lzma2_mt_spill: the bytes wait on disk, not in
// memory) and goes on, or without one waits. So the workers hold at most one dictionary and
// one chunk's window each (lc_lzma2_mt_need), beside the reader's own memory. There are as
// many workers as the cores, at most LC_L2MT_WORKERS, and as many of them as fit in the
// memory the system has available (core/cores.h), less LC_MEM_KEEP; with fewer than two,
// or when their memory cannot be had, the stream decodes on one thread as before. Every
// allocation is made on the reader's thread, when the workers start.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/lzma.h"

inline constexpr int LC_L2MT_WORKERS = 8;         // at most, however many cores
inline constexpr size_t LC_L2MT_CHUNK = 2u << 20; // a worker's output slice

// Reads exactly n bytes of the packed stream at `off` from its start; 0, or -1. Called on
// the reader's thread and on the workers', one call at a time.
typedef int (*lc_l2mt_read)(void *ctx, uint64_t off, void *buf, size_t n);

struct lc_l2mt;

// What lc_lzma2_mt_get gives, beside LC_LZMA_OK / LC_LZMA_BAD / LC_LZMA_MEM.
inline constexpr int LC_L2MT_CANCELLED = -3;
inline constexpr int LC_L2MT_IO = -4;    // a read of the packed stream failed
inline constexpr int LC_L2MT_SPILL = -5; // bytes put into the spill could not be read back

// Where output made ahead of the reader waits: `put` writes n bytes at the stream's output
// offset `off`, `get` reads them back; 0, or -1. Called one at a time, from any thread. A
// failed put only stops the spilling (the workers wait for the reader instead).
struct lc_l2mt_spill {
    int (*put)(void *ctx, uint64_t off, const void *p, size_t n);
    int (*get)(void *ctx, uint64_t off, void *p, size_t n);
    void *ctx;
};

// What one worker holds for a stream whose dictionary property is `dictprop` and whose
// output is `outsize` bytes: its dictionary, its output slice, its packed input and tables.
uint64_t lc_lzma2_mt_need(unsigned char dictprop, uint64_t outsize);

// Workers for the stream of `packsize` packed bytes that gives `outsize` bytes, with the
// dictionary property `dictprop`, when it has a dictionary reset after its first run and
// `workers` (the cores to use, capped at LC_L2MT_WORKERS, and cut to what the available
// memory holds) is above 1; else null, with *rc LC_LZMA_OK (decode it on one thread: also
// when the workers' memory could not be had), or LC_L2MT_IO. `memcap` caps the streaming
// decoder of a tail as lc_lzma2_init does.
// `cancel` (may be null) stops every worker within a few milliseconds of being set.
lc_l2mt *lc_lzma2_mt_open(unsigned char dictprop, uint64_t packsize, uint64_t outsize,
                          lc_l2mt_read read, void *ctx, int workers, size_t memcap,
                          std::atomic<int> *cancel, int *rc);
// The next `want` bytes of the output into `out`: LC_LZMA_OK, or the first failure in
// stream order (LC_LZMA_BAD, LC_LZMA_MEM, LC_L2MT_CANCELLED, LC_L2MT_IO), which it gives
// again from then on.
int lc_lzma2_mt_get(lc_l2mt *m, unsigned char *out, size_t want);
// The spill for the output made ahead (copied; null: none).
void lc_lzma2_mt_spill(lc_l2mt *m, const lc_l2mt_spill *spill);
// The cancel flag the workers watch from now on.
void lc_lzma2_mt_cancel_flag(lc_l2mt *m, std::atomic<int> *cancel);
// Stops every worker, waits for them and frees everything.
void lc_lzma2_mt_close(lc_l2mt *m);
// For the benchmarks and tests: the runs found so far (each begins with a dictionary reset),
// the workers started, the bytes they hold (all allocated when they started) and the
// bytes that went through the spill.
uint64_t lc_lzma2_mt_runs(const lc_l2mt *m);
int lc_lzma2_mt_workers(const lc_l2mt *m);
uint64_t lc_lzma2_mt_held(const lc_l2mt *m);
uint64_t lc_lzma2_mt_spilled(const lc_l2mt *m);

// Counts the chunks of an LZMA2 stream held whole in memory, and those of them that reset
// the dictionary; -1 when a header cannot be read.
int lc_lzma2_count_resets(const unsigned char *in, size_t n, uint64_t *chunks, uint64_t *resets);
