// A disc dump inside a .zip or .7z download: finding the one dump it holds (a .gdi set, a
// .cue set, a CHD, or a lone data track) and unpacking what that dump needs into a folder
// of the launcher's own, which the job then reads like a dump on disk.
#pragma once
#include <cstdint>

// The launcher's own folder for a dump unpacked from an archive, in its folder; it goes at
// the end of every job, and at start-up when a job could not remove it.
inline constexpr const char *UNPACK_DIR = "disc_import.tmp";

// What the file at `path` begins like (its magic, not its name): LC_ARC_ZIP or LC_ARC_7Z
// (archive.h) for a .zip or a .7z archive, 0 for anything else.
int is_archive(const char *path);

// Finds the one dump in the archive at `path` and unpacks what it needs into the folder
// `dir` (made if missing): the data track file of a .gdi, the .cue with its data track
// file, the CHD, or the track. Sheets are read and judged in memory; every file a sheet
// names belongs to its set, so only what no sheet names can be a second dump, and small
// extras (a readme, checksum files) are no dump. A set's data track is written under the
// name its sheet gives it, which may differ from the member's in case. Each solid 7z
// block is decoded once: the members that lie before a sheet in its block and could be a
// dump's file (.bin, .iso, .img, .raw, .chd) are written below `dir` under their own names
// as the decoder passes them (when the drive has room), and what the dump does not read
// of them is removed before this returns; a failure removes them all. `dump`
// (LC_PATH_CAP bytes) receives what the job reads next: the data track file of a .gdi,
// the .cue, the CHD or the track, all below `dir`; a path that would not fit is refused
// with a text naming `dir`, never cut. While it unpacks, g_core's
// `total` holds the bytes to unpack, `done` what is unpacked and `cur` the member; a set
// `cancel` stops it. Room for the members is checked before the first is written. 0 on
// success; -1 with the player's text in `err` (`cap` bytes): no dump or several (named),
// an archive or member the readers refuse, no room, a damaged member ("Disc read error."),
// "Cancelled.".
int lc_unpack(const char *path, const char *dir, char *dump, char *err, int cap);

// The intake's work since the process began, for the tests that bound it: names folded
// (each member once, each name a sheet gives once), names looked up, and the bytes the 7z
// decoder made (members only passed over included; each solid block is decoded once).
struct lc_unpack_work {
    uint64_t folds, lookups, decoded;
};
lc_unpack_work lc_unpack_counts();
