// Choosing the disc: a .gdi descriptor resolved to its data track at LBA 45000, and the
// name rule for the data track file.
#pragma once

// 1 when `path` ends in ".gdi" (letters compared without case).
int is_gdi(const char *path);
// Resolves the .gdi at `path` to the path of its data track (folder of the .gdi + name) in
// `track` (1024 bytes). 0 on success; -1 with `*err` set to the failure text otherwise
// (a path that would not fit `track` included, with `track` empty).
int gdi_resolve(const char *path, char *track, const char **err);
// 1 when the file name of `path` ends in "track03.bin" (letters compared without case).
int track_name_ok(const char *path);
// 1 when `path` names a form of dump the launcher takes (a .gdi, a .cue, a .chd, a .zip
// or .7z, or the data track file by the name rule), so that of several files dropped at
// once the dump is taken.
int is_dump_name(const char *path);
