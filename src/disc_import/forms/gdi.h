// Choosing the disc: a .gdi descriptor resolved to its data track at LBA 45000. The name
// rule for the data track file and the names of every dump form are the folder's
// (forms.h), which a caller choosing a .gdi needs as well.
#pragma once
#include <cstddef>

#include "disc_import/forms/forms.h"

// 1 when `path` ends in ".gdi" (letters compared without case).
int is_gdi(const char *path);
// Resolves the .gdi at `path` to the path of its data track (folder of the .gdi + name) in
// `track` (LC_PATH_CAP bytes); a path over LC_PATH_CAP - 1 bytes or a name over SHEET_NAME_CAP - 1
// (sheet.h) is refused, never cut. 0 on success; -1 with `*err` set to the failure text otherwise.
int lc_gdi_resolve(const char *path, char *track, const char **err);
// The same for a .gdi's text held in memory (`n` bytes, an archive member, say): the data
// track's file name as the sheet spells it in `name` (SHEET_NAME_CAP bytes). `each` (may be null)
// is called with the file name of every track line, the data track's included. 0 on success; -1
// with `*err` set when the text names no data track.
int lc_gdi_parse(const char *text, size_t n, char *name, void (*each)(void *ctx, const char *name),
                 void *ctx, const char **err);
