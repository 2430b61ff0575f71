// The dump forms: the files a player's dump of the disc comes as, each taken by its name
// and resolved to the data track at disc address 45000. A .gdi descriptor (gdi.h) and a
// Redump-style .cue sheet (cue.h) name the track file, and one byte source (sheet.h) serves
// both their parsers, from a file or from an archive member in memory; a CHD (chd.h, its
// layout in chd_format.h) holds the whole disc. The track file itself, raw 2352-byte or
// 2048-byte sectors, needs no reader here: the sector access (disc.h) reads it, and reads
// a CHD's sectors through chd.h.
//
// What this folder may include: core/, the disc layout (disc_import/iso9660.h), the
// results of the sector reads (disc_import/disc.h) and the player texts that the disc
// import shares (disc_import/messages.h). It knows nothing of the job, the archives or the
// shell: they call it.
#pragma once

// 1 when the file name of `path` ends in "track03.bin" (letters compared without case):
// the name rule for a data track chosen by itself.
int track_name_ok(const char *path);
// 1 when `path` names a form of dump the launcher takes (a .gdi, a .cue, a .chd, a .zip
// or .7z, or the data track file by the name rule), so that of several files dropped at
// once the dump is taken.
int is_dump_name(const char *path);
