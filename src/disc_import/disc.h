// Sector access to a GD-ROM data track dumped with raw 2352-byte or 2048-byte sectors, or
// held in a CHD. File sector `first` + n of the track is disc LBA 45000 + n.
#pragma once
#include <cstdint>
#include <cstdio>

struct lc_chd;

struct lc_disc {
    FILE *fp;              // the track file (or the CHD), opened "rb"
    int32_t secsz;         // 2352 or 2048
    int32_t dataoff;       // 16 or 0
    int32_t first = 0;     // file sector of LBA 45000: a .cue's INDEX 01, otherwise 0
    lc_chd *chd = nullptr; // when set, every sector comes from this CHD (chd.h) instead
    uint32_t bad = 0;      // after LC_DAMAGED: the disc address of the sector found damaged
};

// What the sector reads give (lc_probe, lc_sec, lc_run, and lc_chd_read below them).
enum lc_read_ret : int {
    LC_READ_OK = 0,
    // A read that failed, a sector past the track's end, or a CHD hunk in a codec that is
    // not read (lc_chd_why tells).
    LC_READ_FAIL = -1,
    // A sector whose bytes do not match their checksum: a raw sector's EDC (edc.h) or the
    // CRC of the CHD hunk that holds it (then `bad` is the hunk's first address).
    LC_DAMAGED = -3,
};

// Detects the sector format; on success (LC_READ_OK) `buf` (2048 bytes) holds the Primary
// Volume Descriptor. LC_READ_FAIL when neither format shows "CD001"; LC_DAMAGED when a
// CHD's hunk that holds it is damaged. Never closes the stream.
lc_read_ret lc_probe(lc_disc *track, unsigned char *buf);
// Sectors the track holds from disc LBA 45000 on, a last partial one included; 0 when that
// cannot be told.
uint64_t lc_track_secs(lc_disc *track);
// Bytes of the track's data that the dump really holds, at most lc_track_secs sectors of
// 2048 bytes: for a track file all of it; for a CHD each stored hunk once (lc_chd_held), so
// that hunks referring to one stored hunk do not make a small file a long track.
uint64_t lc_track_held(lc_disc *track);
// Bytes of the track beyond lc_track_held that repeat blank sectors (lc_chd_blank): a real
// disc's padding, which a CHD stores once. 0 for a track file.
uint64_t lc_track_blank(lc_disc *track);
// 1 when the track holds the whole user data of every sector before disc address `end`
// (a raw track's last one may lack its framing after the data), 0 when it ends before;
// also 1 when its length cannot be told.
int lc_track_has(lc_disc *track, uint64_t end);
// Reads n sectors from disc LBA `lba` into `buf` (n * 2048 bytes). LC_READ_OK when all were
// read; LC_DAMAGED for a damaged CHD hunk (a raw track's EDC is checked by lc_run alone).
lc_read_ret lc_sec(lc_disc *track, uint32_t lba, uint32_t n, unsigned char *buf);

// Bytes of buffer a run of n sectors takes in lc_run: the raw sectors with their framing.
inline constexpr uint64_t lc_run_cap(uint32_t n) {
    return (uint64_t)n * 2352;
}
// Reads the same n sectors as lc_sec, and fails where it fails, but leaves the sectors in
// `buf` (lc_run_cap(n) bytes) as the track holds them: a track file's run comes in with one
// read, the framing of raw sectors still between them. On success (LC_READ_OK) the 2048 bytes of
// sector lba + i start at *data + i * *stride. A CHD's sectors are unpacked side by side.
// A raw run is read from its first sector's sync to its last sector's EDC, and every
// sector that carries a code is checked against it (lc_edc_check): LC_DAMAGED at the first
// that does not match, with its address in `bad`. The last sector's framing may be missing
// where the track file ends; that sector then goes unchecked.
lc_read_ret lc_run(lc_disc *track, uint32_t lba, uint32_t n, unsigned char *buf,
                   unsigned char **data, uint32_t *stride);
