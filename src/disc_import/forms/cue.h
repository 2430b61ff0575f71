// Choosing the disc from a Redump-style .cue sheet of a GD-ROM: one FILE per track, the two
// areas marked by "REM SINGLE-DENSITY AREA" and "REM HIGH-DENSITY AREA". The data track at
// disc address 45000 is the first MODE1/2352 or MODE1/2048 track of the high-density area,
// and LBA 45000 is where its INDEX 01 points inside its file.
//
// The track file of a .cue set is not named track03.bin ("Game (USA) (Track 3).bin"), so a
// caller that resolves a .cue skips the track03.bin name rule (track_name_ok in forms.h). The
// extraction job takes a .cue path in g_core.src as it is and resolves it itself, so that
// the INDEX 01 position reaches the sector access (lc_disc::first).
#pragma once
#include <cstddef>
#include <cstdint>

// 1 when `path` ends in ".cue" (letters compared without case).
int is_cue(const char *path);
// Resolves the .cue at `path` to the path of its data track file (folder of the .cue +
// name; a path over LC_PATH_CAP - 1 bytes or a name over SHEET_NAME_CAP - 1 (sheet.h) is refused,
// never cut) in `track` (LC_PATH_CAP bytes) and to the file sector that holds disc LBA 45000 in
// `*first` (the INDEX 01 position in frames of 75 a second: sector k of the file is LBA 45000 -
// *first + k). 0 on success; -1 with `*err` set to the failure text otherwise. When the named file
// cannot be opened, `track` still holds its path, so the caller can show it below the text.
int lc_cue_resolve(const char *path, char *track, int32_t *first, const char **err);
// The same for a .cue's text held in memory (`n` bytes, an archive member, say), without
// looking for the file: the data track's file name as the sheet spells it in `name`
// (SHEET_NAME_CAP bytes) and its INDEX 01 in `*first`. `each` (may be null) is called with the name
// of every FILE line, those of the other tracks included. 0 on success; -1 with `*err` set to the
// failure text.
int lc_cue_parse(const char *text, size_t n, char *name, int32_t *first,
                 void (*each)(void *ctx, const char *name), void *ctx, const char **err);
