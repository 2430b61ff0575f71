// UTF-8 paths at the file-system boundary, directory creation and path parts.
// Every path inside the launcher is a zero-terminated UTF-8 string; `/` and `\`
// are accepted alike as separators.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The sizes of the path buffers, in bytes with the terminating zero.
inline constexpr int LC_DIR_CAP = 1100;  // a folder path: the launcher folder, at most 1099 bytes
inline constexpr int LC_PATH_CAP = 1024; // a file path the launcher keeps (the track, the job's)
inline constexpr int LC_FMT_CAP = 1200;  // a path made from the launcher folder and a part

// Copies `src` into `dst` of `cap` bytes, cut to cap - 1 bytes where it does not fit. 1 when
// all of it fitted, else 0.
int lc_cpy(char *dst, size_t cap, const char *src);

// Opens `path` with `mode` ("rb", "wb"); null when the file cannot be opened.
FILE *lc_fopen(const char *path, const char *mode);
// Opens `path` for reading ("rb") only when it is a regular file whose data lies on the
// disk: never a device (a serial port's read can block for good), a pipe or a folder, and
// never a file kept elsewhere (a cloud folder's online-only file, an offline one), which
// opening or reading would make the system fetch. For files nobody chose: what a search
// finds, what a found sheet names. Null otherwise.
FILE *lc_fopen_local(const char *path);

// Which file a stream writes to, as the file system knows it: the volume and the file's
// number there (Windows: the volume serial and the file index; elsewhere st_dev and
// st_ino). Two names that open one file give one identity, whatever rule of the volume
// (case, short 8.3 names, links) made them meet.
struct lc_fid {
    uint64_t vol;
    uint64_t file;
};
// The identity of the file open in `fp`; 0, or -1 when the system gives none (an index of
// 0 or all ones, as some network and ReFS volumes report, counts as none).
int lc_fid_of(FILE *fp, lc_fid *id);
// Opens `path` for writing like lc_fopen(path, "wb"), making it when it is missing, but
// keeps what an existing file holds, so that its identity can be checked before anything
// of it is lost; lc_empty then empties it. Null when it cannot be opened.
FILE *lc_fopen_keep(const char *path);
// Empties the file just opened by lc_fopen_keep in `fp`, before anything is written; a
// file already empty, a pipe or a device is left alone. 0, or -1.
int lc_empty(FILE *fp);
// Creates one directory. 0 when this call made it; -1 otherwise, an existing directory
// included, so that a caller can tell a folder of its own from one that was there.
int lc_mkdir1(const char *path);
// Deletes a file; 0 when it is gone (or was never there), -1 otherwise.
int lc_remove(const char *path);
// Deletes a file, or empties it where it cannot be deleted (Windows keeps a file that
// another program holds open); 0 when it is gone or empty, -1 when it still holds what it
// held.
int lc_remove_or_empty(const char *path);
// Deletes the folder `dir` with everything below it; 0 when it is gone (or was never there).
int lc_rmtree(const char *dir);
// Seconds since 1970 of the last change of the file at `path`; -1 when there is none.
int64_t lc_path_mtime(const char *path);
// Creates every directory along `path`, outermost first. Paths over 1099 bytes are ignored.
void lc_mkdirs(const char *path);
// The same for the directories along `path` past its first `known` bytes, which name a
// folder made already (a separator or the end follows them); 0 creates every one.
void lc_mkdirs_from(const char *path, size_t known);
// 1 when `s` ends in `tail`, the letters A-Z compared without case (a name's extension,
// say: ".GDI" is ".gdi").
int lc_ends_with(const char *s, const char *tail);
// Directory part of `path` with its trailing separator. 1 when it fitted in `out` (cap
// bytes); else 0 with `out` empty, never a cut folder that names another.
int lc_dirname(const char *path, char *out, int cap);
// Folder of the data track file, without trailing separators unless it is a root of at
// most 3 bytes. `out` holds 1200 bytes, so a path that the launcher keeps (LC_PATH_CAP)
// always fits; 0 with `out` empty for a longer one.
int track_dir(const char *path, char *out);

// Positions and sizes, in 64 bits on every platform.
// Seeks a stream to byte `off` from its start; 0 on success.
int lc_seek(FILE *fp, int64_t off);
// The stream's position; -1 when unknown.
int64_t lc_tell(FILE *fp);
// Size of the file open in `fp`, without moving it; -1 when unknown.
int64_t lc_fsize(FILE *fp);
// Size of the regular file at `path`; -1 when there is none.
int64_t lc_path_size(const char *path);
// 1 when `path` is a folder, else 0.
int lc_is_dir(const char *path);
// Bytes free for this user on the volume that holds `path` (its nearest existing folder
// counts when it does not exist yet); -1 when unknown.
int64_t lc_free_bytes(const char *path);

// Reads and writes of whole runs, past the streams' buffers, for the extraction's copy.
// Reads n bytes at byte `off` of the file open in `fp` with one call to the system (more
// only when it returns less): the bytes read, fewer only where the file ends;
// LC_PREAD_ERROR on an error, LC_PREAD_NO_FILE when no file lies behind the stream (a
// memory stream), which the caller then reads through the stream. The stream's buffer is
// neither used nor refilled, and on Windows the read moves the file's position under the
// stream: lc_seek before reading the stream itself again.
inline constexpr int64_t LC_PREAD_ERROR = -1, LC_PREAD_NO_FILE = -2;
int64_t lc_pread(FILE *fp, int64_t off, void *buf, size_t n);
// Writes n bytes at byte `off` of the file open in `fp` the same way (the stream's buffer
// is not used: a file written only so); 0 when all were written, else -1.
int lc_pwrite(FILE *fp, int64_t off, const void *buf, size_t n);

// One piece of a gathered write.
struct lc_piece {
    unsigned char *p;
    size_t n;
};
// Writes the n pieces in order to the file open in `fp`, an unbuffered stream (_IONBF),
// with one call to the system where it can (natively a gathered write, in batches of the
// most pieces one call takes). The pieces lie in ascending order in one buffer without
// overlapping; where the platform writes only contiguous bytes (Windows), they are first
// moved together to the first piece's place, so the buffer's content changes. 0 when every
// byte was written, else -1. A pipe is written like a file: the output is never sought.
int lc_gather(FILE *fp, lc_piece *pieces, int n);

// Listing a folder, for looking where players keep their dumps.
// One entry of a folder, valid during the call that passes it.
struct lc_dirent {
    const char *name; // the entry's own name, UTF-8
    uint8_t dir;      // a folder, or a link to one
    uint8_t hidden;   // left out of a plain listing: Windows' hidden or system attribute; a
                      // name starting with "." elsewhere
    int64_t size;     // bytes of a file; 0 for a folder
    int64_t mtime;    // seconds since 1970 of the last change; -1 when unknown
};
// Passes the entries of the folder `dir` to `each` in the order the file system lists them
// ("." and ".." left out) until `each` gives non-zero or `max` entries have been read.
// Entries that are neither a file nor a folder (a pipe, a device, a dangling link) count
// as read but are not passed. The entries read, or -1 when the folder cannot be listed.
int lc_dir_list(const char *dir, int max, int (*each)(void *ctx, const lc_dirent *e), void *ctx);
// The identity of the file or folder at `path` (lc_fid_of's); 0, or -1 when there is none.
int lc_path_fid(const char *path, lc_fid *id);
