/*
 * Recognises dump files by the ending of their path: the sheet, CHD and archive extensions first,
 * then the track file's name rule.
 */
#include "disc_import/forms/forms.h"

#include <initializer_list>

#include "core/lc_file.h"

// The file name of `path`: what follows its last separator.
static const char *after_sep(const char *path) {
    // Without a separator the whole path is the name; after a trailing one the name is empty.
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

int track_name_ok(const char *path) {
    return lc_ends_with(after_sep(path), "track03.bin");
}

int is_dump_name(const char *path) {
    for (const char *ext : {".gdi", ".cue", ".chd", ".zip", ".7z"})
        if (lc_ends_with(path, ext)) return 1;
    return track_name_ok(path);
}
