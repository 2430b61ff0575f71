// The file helpers over the POSIX file system, where paths already are UTF-8 bytes.
#include "core/lc_file.h"

#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include <string>

FILE *lc_fopen(const char *path, const char *mode) {
    return fopen(path, mode);
}

void lc_mkdir1(const char *path) {
    (void)mkdir(path, 0777);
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

static int rm_one(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

int lc_rmtree(const char *dir) {
    struct stat st;
    if (lstat(dir, &st) != 0) return errno == ENOENT ? 0 : -1;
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
        p = cut == 0 ? "/" : p.substr(0, cut);
    }
}
