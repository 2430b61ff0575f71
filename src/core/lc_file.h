// UTF-8 paths at the file-system boundary, directory creation and path parts.
// Every path inside the launcher is a zero-terminated UTF-8 string; `/` and `\`
// are accepted alike as separators.
#pragma once
#include <cstdint>
#include <cstdio>

// Opens `path` with `mode` ("rb", "wb"); null when the file cannot be opened.
FILE *lc_fopen(const char *path, const char *mode);
// Deletes the file `path`; 0 on success.
int lc_remove(const char *path);
// Creates one directory; every failure (an existing directory included) is ignored.
void lc_mkdir1(const char *path);
// Creates every directory along `path`, outermost first. Paths over 1099 bytes are ignored.
void lc_mkdirs(const char *path);
// Directory part of `path` with its trailing separator, cut to cap - 1 bytes.
void lc_dirname(const char *path, char *out, int cap);
// Folder of the data track file, without trailing separators unless it is a root of at
// most 3 bytes. `out` holds 1200 bytes.
void track_dir(const char *path, char *out);

// 64-bit seek on a stream; 0 on success.
inline int lc_seek(FILE *fp, int64_t off) {
#ifdef _WIN32
    return _fseeki64(fp, off, SEEK_SET);
#else
    return fseeko(fp, (off_t)off, SEEK_SET);
#endif
}
