// Disc file names that must never reach the file system as given, and names that Windows
// would write onto one another.
#pragma once
#include <cstddef>
#include <cstdint>

#include "disc_import/walk.h"

// 1 when the disc path `path` (parts joined by "/") would not name its own ordinary file on
// Windows, else 0. Unsafe are: bytes that are not valid UTF-8; a part that is a device
// name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$, CONOUT$; any case, with or
// without an extension); a part holding a control byte (1-31, 127) or one of : < > " | ? *
// (":" would name an alternate data stream, the rest cannot be created); a part made only
// of dots and spaces (".. " would climb out of the destination); a part ending in a dot or
// a space, which Windows strips, so that "1ST_READ.BIN." would be written as 1ST_READ.BIN.
int lc_unsafe_name(const char *path);

// 1 when the last part of `path` (after the last "/" or "\") names a Windows device (the
// device names of lc_unsafe_name, any case, with or without an extension): opened, it
// would be the device, whatever folder the path names. Else 0.
int lc_device_name(const char *path);

// `path` folded the way Windows compares names, so that two paths naming the same file
// there fold alike: every letter becomes its simple upper case (lc_upper). `path` is valid
// UTF-8; `out` (cap bytes) receives UTF-8. 1 when all of it fitted, else 0 with `out` cut
// at a character boundary (a fold takes at most 3 bytes for every 2 of `path`).
int lc_fold(const char *path, char *out, int cap);

// The key under which Windows finds the file that `path` names, into `out` (cap bytes,
// zero ended): each part without the dots and spaces that end it (Windows drops them), "\"
// as "/", every letter folded as lc_fold folds it; a byte that is not UTF-8 (always 0x80 or
// above) is kept as 0xFF and the byte, which no character's encoding holds, so the key stays
// unambiguous. Paths that Windows takes for one file give one key: this is the one rule by
// which both the disc's files and an archive's members are judged. The key's length; with
// `cap` of twice the path's length and 16 more, no key is cut.
size_t lc_name_key(const char *path, char *out, size_t cap);

// The index of the first file of `list` that must not be written, or LC_ALL_SAFE when
// there is none: a path that lc_unsafe_name refuses; IP.BIN at the root in any case (that name
// holds the system area); a path that Windows would write onto an earlier file (equal to
// it when case is ignored, but not exactly: the exact same path twice stays, the later
// data wins as it does on the disc); or a file and a folder of one name, in either order.
// Entries that continue a file (cont) are not files of their own. LC_NAMES_NOMEM when the
// memory for the check cannot be had.
inline constexpr int32_t LC_ALL_SAFE = -1, LC_NAMES_NOMEM = -2;
int32_t lc_first_unsafe(const lc_list *list);
