// The disc import's main header. The folder holds the disc itself: its layout named once
// (iso9660.h), the sector access over a track file or a CHD (disc.h), the ISO 9660 walk
// (walk.h), the names that must not reach the file system (names.h), what the system area
// says (sysarea.h), the player texts its parts share (messages.h) and the job below; the
// dump forms that lead to a track in forms/, the archive intake in archive/, the file
// dialog in win/. It may include core/ and, for the job record, shell/state.h (which every
// module shares by design); nothing else of the shell.
//
// The extraction job: verifies the data track named by g_core.src, then copies IP.BIN and
// every disc file into g_core.dst and writes the listing g_core.list. Progress, the end
// and every failure are reported through g_core (shell/state.h) only. g_core.src is the
// data track file, a .cue sheet (cue.h: resolved here, so that its INDEX 01 position is
// kept) or a CHD (chd.h); a .gdi is resolved by the caller.
#pragma once

#include <cstdint>

#include "core/lc_file.h"
#include "disc_import/walk.h"

// Runs the whole job on the calling thread; the launcher runs it on its worker thread.
void lc_job();

// The index of the first file of `list` that the extraction refuses to write, or
// LC_ALL_SAFE (names.h) when there is none: the first that lc_first_unsafe refuses, or a
// file in a folder named IP.BIN (any case) at the root, where the system area's file goes.
// LC_NAMES_NOMEM when the memory for the check cannot be had.
int32_t lc_first_refused(const lc_list *list);

// Fills g_core for a job of the launcher: the dump `src`, and beside the launcher
// (g_exedir) the destination disc/, the listing out/disc_filelist.txt, the saved state
// launcher.ini and the unpack folder (UNPACK_DIR). 0; -1 when a path does not fit its
// field (core_job_inputs), with the record left empty and nothing to start.
int lc_job_beside(const char *src);
// The longest launcher folder (g_exedir, with its separator) for which lc_job_beside's
// paths fit: the listing's is the longest.
inline constexpr int LC_JOB_EXEDIR_MAX = LC_PATH_CAP - (int)sizeof "out/disc_filelist.txt";

// A damaged sector that a check of every file found: its disc address and the entry of
// the file that holds it.
struct lc_damage {
    uint32_t lba;
    int32_t file;
};
inline constexpr int LC_FOUND_DAMAGED = 20; // the damaged sectors told one by one

// What the verification found, for a caller that lists or checks a disc without
// extracting it (the command-line tool).
struct lc_found {
    lc_list list;  // every file in walk order; the caller frees list.items
    char head[96]; // the listing's first line, line feed included
    // With `every`: the first damaged sectors, and how many there were in all.
    lc_damage damaged[LC_FOUND_DAMAGED];
    int32_t ndamaged;
};

// The job's own verification steps alone: the same texts and the same g_core rules, but
// the job ends after the digest matched, with `total` set, `done` left at 0 and stage 3.
// With `every`, it then reads every sector of every file as well and notes each damaged
// one in `found` (g_core.why then says "damaged"), where the extraction would stop at the
// first. On success `found` owns the file list; on failure it is left empty.
void lc_job_verify(lc_found *found, bool every = false);

// The listing's line for the file that starts at entry i of `l` ("%7u %10u %s\n": its first
// extent's address, its whole size, its path), cut to cap - 1 bytes.
void lc_list_line(const lc_list *l, int32_t i, char *out, int cap);
// The whole size of the file that starts at entry i: its extent and those that continue it.
uint64_t lc_file_size(const lc_list *l, int32_t i);

// What a disc's files may read from its track, counting a shared extent once for each
// file: LC_MAX_FANOUT times what the track holds, and LC_FANOUT_SLACK bytes more. A
// genuine disc's files share an extent now and then; crafted records point at the same
// data endlessly.
inline constexpr int64_t LC_MAX_FANOUT = 2;
inline constexpr int64_t LC_FANOUT_SLACK = 16 << 20;
