// The ISO 9660 directory walk: every file of the track with its LBA, size and path.
#pragma once
#include <cstdint>

#include "disc_import/disc.h"

struct lc_ent {
    uint32_t lba;
    uint32_t size;
    // The whole path, never cut: a disc with a longer one is refused (LC_WALK_LONG).
    char path[260];
    // 1 when this extent continues the file of the entry before it: a file recorded in
    // several extents (the multi-extent flag on every record but its last) is one file
    // whose bytes are those of its extents in order.
    uint8_t cont;
};

struct lc_list {
    lc_ent *items; // one heap block, null while empty; the owner frees it
    int32_t count;
    int32_t cap;
};

// What lc_walk gives.
enum lc_walk_ret : int {
    LC_WALK_OK = 0,
    LC_WALK_BAD = -1,     // a tree that no real disc has, or a read that failed (see lc_walk)
    LC_WALK_LONG = -2,    // a file whose path does not fit lc_ent::path
    LC_WALK_PAST = -3,    // a directory extent that starts in the track but ends past its end
    LC_WALK_DAMAGED = -4, // a directory sector whose bytes do not match their checksum (its
                          // address in the track's `bad`)
    LC_WALK_MEM = -5,     // memory that could not be had
};

// The deepest tree and the largest directory extent a walk reads: a real disc's are far
// smaller, and the bounds keep a crafted tree's time and memory small.
inline constexpr int32_t LC_WALK_DEPTH_MAX = 16;
inline constexpr uint32_t LC_WALK_EXTENT_MAX = 64u << 20;

// What lc_walk tells of that path: its length in bytes and its first bytes, cut at a
// character boundary, with control bytes shown as '?'.
struct lc_long {
    int32_t len;
    char start[128];
};

// Appends every file below the directory extent (lba, size) to `list`. LC_WALK_OK on
// success, LC_WALK_BAD on failure (entries appended before it stay): a read that fails, a
// tree deeper than LC_WALK_DEPTH_MAX levels, an extent of more than LC_WALK_EXTENT_MAX bytes
// or outside the track, a directory sector read a
// second time (extents that reuse each other), or a list or directories that would take
// more memory than the data the dump really holds (lc_track_held: a real disc's file takes
// at least a sector, and a CHD's claimed track may repeat a few stored hunks). LC_WALK_LONG,
// with that path in *lng when `lng` is given, for a file whose path is longer than
// lc_ent::path holds: no name or path is cut, so two long paths that differ late never
// become one. A file name loses the one dot that separates an empty extension
// ("README.;1" is README). LC_WALK_PAST, with the disc address after that extent in *past
// when `past` is given; LC_WALK_DAMAGED; LC_WALK_MEM.
lc_walk_ret lc_walk(lc_disc *track, lc_list *list, uint32_t lba, uint32_t size, const char *prefix,
                    int32_t depth, lc_long *lng = nullptr, uint64_t *past = nullptr);
