// The extraction job: verifies the data track named by g_core.src, then copies IP.BIN and
// every disc file into g_core.dst and writes the listing g_core.list. Progress, the end
// and every failure are reported through g_core (shell/state.h) only. g_core.src is the
// data track file, a .cue sheet (cue.h: resolved here, so that its INDEX 01 position is
// kept) or a CHD (chd.h); a .gdi is resolved by the caller.
#pragma once

#include "disc_import/walk.h"

// Runs the whole job on the calling thread; the launcher runs it on its worker thread.
void lc_job();

// What the verification found, for a caller that lists or checks a disc without
// extracting it (the command-line tool).
struct lc_found {
    lc_list list;  // every file in walk order; the caller frees list.items
    char head[96]; // the listing's first line, line feed included
};

// The job's own verification steps alone: the same texts and the same g_core rules, but
// the job ends after the digest matched, with `total` set, `done` left at 0 and stage 3.
// On success `found` owns the file list; on failure it is left empty.
void lc_job_verify(lc_found *found);

// One line of the listing for entry `e` ("%7u %10u %s\n"), cut to cap - 1 bytes.
void lc_list_line(const lc_ent *e, char *out, int cap);
