// The file helpers over the POSIX file system, where paths already are UTF-8 bytes.
#include "core/lc_file.h"
#include "core/cores.h"

#include <sched.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <string>

FILE *lc_fopen(const char *path, const char *mode) {
    return fopen(path, mode);
}

FILE *lc_fopen_local(const char *path) {
    // Without blocking: a FIFO's open would otherwise wait for a writer.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    int fl = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fl < 0 ||
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "rb");
    if (!fp) close(fd);
    return fp;
}

// Device and inode together name a file, so two paths or hard links to the same file yield equal
// ids.
int lc_fid_of(FILE *fp, lc_fid *id) {
    struct stat st;
    int fd = fileno(fp);
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    id->vol = (uint64_t)st.st_dev;
    id->file = (uint64_t)st.st_ino;
    return 0;
}

// Without O_TRUNC an existing file keeps its bytes, and fdopen does not truncate for "wb" either;
// lc_empty can drop them later.
FILE *lc_fopen_keep(const char *path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE *fp = fdopen(fd, "wb");
    if (!fp) close(fd);
    return fp;
}

int lc_empty(FILE *fp) {
    struct stat st;
    int fd = fileno(fp);
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    // The stream has not moved from the start; a pipe or a device has nothing to empty.
    return !S_ISREG(st.st_mode) || st.st_size == 0 || ftruncate(fd, 0) == 0 ? 0 : -1;
}

int lc_mkdir1(const char *path) {
    return mkdir(path, 0777) == 0 ? 0 : -1;
}

int lc_remove(const char *path) {
    return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

int lc_seek(FILE *fp, int64_t off) {
    return fseeko(fp, (off_t)off, SEEK_SET);
}

int64_t lc_tell(FILE *fp) {
    return (int64_t)ftello(fp);
}

int64_t lc_fsize(FILE *fp) {
    struct stat st;
    int fd = fileno(fp);
    if (fd >= 0) return fstat(fd, &st) == 0 ? (int64_t)st.st_size : -1;
    // A stream without a descriptor (a memory stream, say): its end, then back.
    off_t at = ftello(fp);
    if (at < 0 || fseeko(fp, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(fp);
    return fseeko(fp, at, SEEK_SET) == 0 ? (int64_t)end : -1;
}

int64_t lc_path_size(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? (int64_t)st.st_size : -1;
}

int lc_is_dir(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// A nonzero result ends the nftw walk, so the first entry that cannot be removed fails the whole
// lc_rmtree.
static int rm_one(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

int lc_rmtree(const char *dir) {
    struct stat st;
    if (lstat(dir, &st) != 0) return errno == ENOENT ? 0 : -1;
    // FTW_DEPTH visits contents before their folder, since remove takes only empty folders.
    // FTW_PHYS reports symbolic links themselves, so what they point to outside the tree survives.
    return nftw(dir, rm_one, 16, FTW_DEPTH | FTW_PHYS) == 0 ? 0 : -1;
}

int64_t lc_path_mtime(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? (int64_t)st.st_mtime : -1;
}

int64_t lc_free_bytes(const char *path) {
    std::string p = path;
    struct statvfs vs;
    for (;;) {
        if (statvfs(p.c_str(), &vs) == 0) return (int64_t)vs.f_bavail * (int64_t)vs.f_frsize;
        size_t cut = p.find_last_of('/');
        if (errno != ENOENT || cut == std::string::npos) return -1;
        // Climbs to the nearest existing ancestor: a missing "/data/a/b" is retried as "/data/a",
        // "/data", then "/".
        p = cut == 0 ? "/" : p.substr(0, cut);
    }
}

int64_t lc_pread(FILE *fp, int64_t off, void *buf, size_t n) {
    int fd = fileno(fp);
    if (fd < 0) return LC_PREAD_NO_FILE;
    if (off < 0) return LC_PREAD_ERROR;
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, (char *)buf + got, n - got, (off_t)(off + (int64_t)got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return LC_PREAD_ERROR;
        if (r == 0) break;
        got += (size_t)r;
    }
    return (int64_t)got;
}

int lc_pwrite(FILE *fp, int64_t off, const void *buf, size_t n) {
    int fd = fileno(fp);
    if (fd < 0 || off < 0) return -1;
    size_t put = 0;
    while (put < n) {
        ssize_t r = pwrite(fd, (const char *)buf + put, n - put, (off_t)(off + (int64_t)put));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        put += (size_t)r;
    }
    return 0;
}

#ifndef IOV_MAX
#define IOV_MAX 1024
#endif

// Writes go to the descriptor past the stream's buffer, so output still buffered in `fp` must be
// flushed beforehand to keep its place.
int lc_gather(FILE *fp, lc_piece *pieces, int n) {
    int fd = fileno(fp);
    if (fd < 0) {
        for (int i = 0; i < n; i++)
            if (fwrite(pieces[i].p, 1, pieces[i].n, fp) != pieces[i].n) return -1;
        return 0;
    }
    // `at` is the first piece not yet written whole and `skip` what of it went out already:
    // a call may write less than it was given (a signal, a disk filling up), and the next
    // one starts where it stopped.
    int at = 0;
    size_t skip = 0;
    for (;;) {
        while (at < n && pieces[at].n == skip) at++, skip = 0;
        if (at >= n) return 0;
        struct iovec v[IOV_MAX];
        int k = 0;
        // At most IOV_MAX pieces go into one call; the outer loop takes the rest. The piece at
        // `at` has unwritten bytes here, so `k` ends up at least 1.
        for (int i = at; i < n && k < IOV_MAX; i++) {
            if (pieces[i].n == 0) continue;
            size_t from = i == at ? skip : 0;
            v[k].iov_base = pieces[i].p + from;
            v[k].iov_len = pieces[i].n - from;
            k++;
        }
        ssize_t w = writev(fd, v, k);
        if (w < 0 && errno == EINTR) continue;
        // Zero counts as failure, otherwise a call making no progress would repeat forever.
        if (w <= 0) return -1;
        // Example: pieces of 10 and 20 bytes with w = 15. The first uses 10, leaving 5 and moving
        // `at` to 1; then 5 < 20 sets `skip` to 5, where the next writev starts.
        for (size_t left = (size_t)w; left > 0;) {
            size_t rest = pieces[at].n - skip;
            if (left < rest) {
                skip += left;
                left = 0;
            } else {
                left -= rest;
                at++, skip = 0;
                while (at < n && pieces[at].n == 0) at++;
            }
        }
    }
}

int lc_dir_list(const char *dir, int max, int (*each)(void *, const lc_dirent *), void *ctx) {
    DIR *d = opendir(dir);
    if (!d) return -1;
    int fd = dirfd(d), n = 0;
    while (n < max) {
        struct dirent *de = readdir(d);
        if (!de) break;
        const char *name = de->d_name;
        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
        n++;
        // Links are followed, as a file dialog follows them.
        struct stat st;
        if (fstatat(fd, name, &st, 0) != 0) continue;
        bool folder = S_ISDIR(st.st_mode);
        if (!folder && !S_ISREG(st.st_mode)) continue;
        lc_dirent e{name, (uint8_t)folder, (uint8_t)(name[0] == '.'),
                    folder ? 0 : (int64_t)st.st_size, (int64_t)st.st_mtime};
        if (each(ctx, &e)) break;
    }
    closedir(d);
    return n;
}

int lc_path_fid(const char *path, lc_fid *id) {
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    id->vol = (uint64_t)st.st_dev;
    id->file = (uint64_t)st.st_ino;
    return 0;
}

int lc_cores() {
    cpu_set_t s;
    if (sched_getaffinity(0, sizeof s, &s) != 0) return 1;
    const int n = CPU_COUNT(&s);
    return n > 0 ? n : 1;
}

void lc_thread_below() {}

uint64_t lc_sys_mem_avail() {
    // MemAvailable counts the page cache that can be dropped; the free pages alone are
    // what an older kernel, or a system without /proc, tells.
    FILE *f = fopen("/proc/meminfo", "r");
    if (f) {
        char line[128];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, f))
            found = sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        fclose(f);
        if (found) return (uint64_t)kib << 10;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages < 0 || size <= 0) return UINT64_MAX;
    return (uint64_t)pages * (uint64_t)size;
}
