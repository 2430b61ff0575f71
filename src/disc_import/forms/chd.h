// The data track of a GD-ROM held in a CHD (version 5, as `chdman createcd` writes it from a
// .gdi or a .cue): the header, the hunk map, the GD-ROM track list, and the 2048-byte user
// data of each sector by disc address, decompressed hunk by hunk on demand (codecs cdzl,
// cdlz, zlib, lzma and uncompressed hunks; every hunk checked against its CRC-16).
// Everything read from the file is untrusted: a damaged or cut CHD ends with a text or a
// failed read, never a crash, a hang or an unbounded allocation.
#pragma once
#include <cstdint>
#include <cstdio>

#include "disc_import/disc.h"

struct lc_chd;

// 1 when `path` ends in ".chd" (letters compared without case).
int is_chd(const char *path);

// Reads the CHD open in `fp` and finds its data track at LBA 45000. The stream is borrowed:
// the caller keeps it open while the handle lives and closes it after lc_chd_close. 0 with
// `*out` set; -1 with the failure text in `err` (`cap` bytes) otherwise: MSG_NOMEM
// (messages.h) when an allocation failed on the way, as a frame that could not be read
// may have sent the search for the track astray.
int lc_chd_open(FILE *fp, lc_chd **out, char *err, int cap);
void lc_chd_close(lc_chd *c);

// Reads n sectors of 2048 bytes from disc LBA `lba` into `buf`. LC_READ_OK when all were
// read; LC_DAMAGED (disc.h) for a hunk whose stored bytes do not decompress or do not match
// its CRC-16, with lc_chd_bad telling where; LC_READ_FAIL past the data track, on a failed read
// of the file, for want of memory, or for a codec that is not read (then lc_chd_why tells).
lc_read_ret lc_chd_read(lc_chd *c, uint32_t lba, uint32_t n, unsigned char *buf);
// After lc_chd_read gave LC_DAMAGED: the disc address of the damaged hunk's first sector in the
// track.
uint32_t lc_chd_bad(const lc_chd *c);
// Why the last read failed when a player can do something about it (a hunk compressed
// with a codec the launcher does not read); null for a plain read error.
const char *lc_chd_why(const lc_chd *c);
// Sectors of the data track from LBA 45000 on: at most GD_HD_SECS (iso9660.h), the
// high-density area of a GD-ROM (a longer track list fails lc_chd_open).
uint32_t lc_chd_secs(const lc_chd *c);
// What the file really holds of the data track, in bytes of user data (2048 a sector), at
// most the track's: each stored hunk counted once, however many hunks of the track refer to
// it.
uint64_t lc_chd_held(lc_chd *c);
// Bytes of user data in the track's hunks that repeat a blank stored hunk (every sector's
// user data zero) or that the map makes blank, beyond what lc_chd_held counts: how chdman
// stores a real disc's runs of empty sectors. Decompresses each repeated hunk once.
uint64_t lc_chd_blank(lc_chd *c);

// Where the data track was found, for tests and tools.
// The room a codec tag takes as a text shows it: four bytes, each an escape at worst.
inline constexpr int CHD_TAG_SHOWN = 4 * 4 + 1;

struct lc_chd_info {
    uint32_t hunkbytes, hunks;
    char codecs[4][CHD_TAG_SHOWN]; // the header's codec tags as shown (lc_visible), "" where none
    uint64_t track_at;             // CHD frame of the data track's first frame (track 3)
    uint64_t lba0_at;              // CHD frame that holds LBA 45000
    int32_t pregap;                // the track's PREGAP value and whether its data is in the CHD
    int32_t pregap_data;           // (PGTYPE starting with V)
    int32_t moved;                 // frames between the track list's place and the descriptor's
    uint64_t rebuilt;              // sectors whose sync and parity were made again so far
    uint64_t loads;                // hunks decompressed so far
};
void lc_chd_facts(const lc_chd *c, lc_chd_info *info);
// Where the stored bytes of the hunk holding `lba` lie in the file (references followed).
// 0, or -1 when no stored bytes hold it.
int lc_chd_hunk_place(const lc_chd *c, uint32_t lba, uint64_t *off, uint32_t *len);
