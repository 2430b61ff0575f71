// Finding the player's dump without the file dialog: a look, bounded in what it reads, into
// the folders where players keep dumps and one level of subfolders below each. Candidates
// are chosen by name (the forms the launcher takes: a .gdi or .cue sheet, a CHD, the data
// track track03.bin, a .zip or .7z whose name or folder names the game), then checked
// cheaply: a track, a CHD and the data track that a sheet names must show the volume label
// QUORVANTEL_2; an archive must list a dump form among its members in its central
// directory or header (nothing else of it is read, nothing unpacked). Portable; it shares no state
// with the extraction job, so it can run on a thread of its own beside it.
//
//   lc_search *s = new lc_search;
//   lc_find_folder(s, downloads); ...; lc_find_skip(s, own_folder_not_to_look_into);
//   lc_find(s);                       // s->hit[0 .. s->nhit - 1], best first
//
// Best first: a dump whose volume label was read (FIND_LABEL) before an archive, which only
// its member names vouch for (FIND_ARCHIVE); within each, the newest file first; then a
// sheet before a CHD before a bare track, then by path. The same dump reached twice (one
// folder under two names, a .gdi beside the track03.bin it names) is offered once: hits
// are told apart by the identity of the data track file (of the archive for an archive).
#pragma once
#include <atomic>
#include <cstdint>

#include "core/lc_file.h"

// The bounds of one search, so that a huge folder (a Downloads of tens of thousands of
// files, a Documents of many subfolders) cannot stall it, and what it opens is known.
inline constexpr int FIND_FOLDERS = 8;              // folders to look in
inline constexpr int FIND_SKIPS = 8;                // folders never looked into
inline constexpr int FIND_FOLDER_ENTRIES = 25000;   // entries read in one folder looked in
inline constexpr int FIND_SUBFOLDERS = 64;          // its subfolders looked into: the newest
inline constexpr int FIND_SUBS_SEEN = 4096;         // its subfolders that the newest are from
inline constexpr int FIND_SUB_ENTRIES = 1000;       // entries read in one subfolder
inline constexpr int FIND_ENTRIES = 100000;         // entries read in all
inline constexpr int FIND_CANDIDATES = 1024;        // candidates by name kept
inline constexpr int FIND_OPENS = 64;               // files opened to check candidates, in all
inline constexpr int64_t FIND_SHEET_MAX = 64 << 10; // a larger .gdi or .cue is no sheet
inline constexpr int FIND_HITS = 9;                 // dumps offered
// What the checks read, in bytes and in time. An archive: its end record and its central
// directory (a zip) or its header (a 7z), never a member, up to FIND_ARC_BYTES; one whose
// names do not fit is not offered. A sheet: its text. A track or the track a sheet names:
// the sectors that show its label, charged as FIND_PROBE_BYTES; a CHD: its header, map and
// the hunk holding the label, charged as FIND_CHD_BYTES (the CHD reader bounds what it
// reads itself). A check that the bytes left cannot pay for is not made, and none is
// started once FIND_MS have passed since the search began.
inline constexpr int64_t FIND_ARC_BYTES = 1 << 20;    // read of one archive
inline constexpr int64_t FIND_PROBE_BYTES = 2 * 2352; // charged for a track's label
inline constexpr int64_t FIND_CHD_BYTES = 1 << 20;    // charged for a CHD's label
inline constexpr int64_t FIND_BYTES = 16 << 20;       // read by the checks, in all
inline constexpr int FIND_MS = 5000;                  // time for the checks of one search

// What vouches for a hit, better last.
inline constexpr int FIND_ARCHIVE = 1; // an archive listing a dump form among its members
inline constexpr int FIND_LABEL = 2;   // the data track's volume label is QUORVANTEL_2

// The forms a candidate comes in, in the order a tie is broken.
enum { FORM_GDI, FORM_CUE, FORM_CHD, FORM_TRACK, FORM_ARCHIVE };

struct lc_hit {
    char path[LC_PATH_CAP];  // the dump, as a choice in the file dialog names it
    char where[LC_PATH_CAP]; // its folder as a player knows it: the name of the folder looked
                             // in, and of the subfolder below it where the dump lies
                             // ("Downloads/Quorvantel 2 (USA)"), joined by "/"
    int32_t how;             // FIND_LABEL or FIND_ARCHIVE
    int32_t form;            // FORM_...
    int64_t mtime;           // seconds since 1970 of the dump file's last change
};

struct lc_find_stats {
    int32_t folders;    // folders listed
    int32_t entries;    // directory entries read
    int32_t candidates; // files taken as candidates by name
    int32_t opened;     // files opened to check them
    int64_t bytes;      // bytes the checks read (charged, for tracks and CHDs)
    int32_t reads;      // reads the checks made
    int32_t cut;        // 1 when a bound left something unread or unchecked
};

// What a search reads through: the file system's listings, identities and opens (each
// member does what the lc_file.h call of its name does) and a steady clock in milliseconds,
// unless a caller gives others: a folder in memory that a fuzz target makes of its input,
// counting what the search reads of it and setting the time each open takes.
struct lc_find_fs {
    void *ctx;
    int (*dir_list)(void *ctx, const char *dir, int max,
                    int (*each)(void *each_ctx, const lc_dirent *e), void *each_ctx);
    int (*path_fid)(void *ctx, const char *path, lc_fid *id);
    FILE *(*fopen_local)(void *ctx, const char *path);
    int (*fid_of)(void *ctx, FILE *fp, lc_fid *id);
    int64_t (*ms)(void *ctx);
};

struct lc_search {
    // What to look in, in that order (the earlier wins where two name one folder).
    char folder[FIND_FOLDERS][LC_DIR_CAP] = {};
    int32_t nfolder = 0;
    // Folders never looked into, as given or below a folder looked in.
    char skip[FIND_SKIPS][LC_DIR_CAP] = {};
    int32_t nskip = 0;
    // A dump not to offer (the one just taken), or empty.
    char except[LC_PATH_CAP] = {};
    // Set from another thread to end the search early; it then offers nothing.
    std::atomic<int> stop{0};
    // The result.
    lc_hit hit[FIND_HITS] = {};
    int32_t nhit = 0;
    lc_find_stats st = {};
    // Where the search reads; null for the file system.
    const lc_find_fs *fs = nullptr;
};

// Adds a folder to look in; its separators may be "/" or "\", with or without one at its
// end. 1 when added; 0 for an empty path, one too long, one given already (the same text)
// or when FIND_FOLDERS are there.
int lc_find_folder(lc_search *s, const char *path);
// Adds a folder never to look into. 1 when added, 0 as for lc_find_folder.
int lc_find_skip(lc_search *s, const char *path);
// Looks, checks and ranks: s->hit holds s->nhit dumps, best first, and s->st what it took.
// 0; -1 when memory ran out (nothing found then).
int lc_find(lc_search *s);
// 1 when `name` says the game's title ("quorvantel" in any case), else 0.
int lc_titled(const char *name);
