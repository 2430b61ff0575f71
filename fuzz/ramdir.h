// A folder of the fuzz target's own in memory (/dev/shm, else $TMPDIR or /tmp), removed
// with what it holds when the target ends. Inputs that must be files are written there:
// a file rewritten per input in a folder on disk has each rewrite flushed to the disk, and
// the target then waits in the block layer most of its time.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fz {

// Writes `n` bytes to `path`; false when it cannot.
inline bool put_file(const std::string &path, const void *p, size_t n) {
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return false;
    bool ok = fwrite(p, 1, n, fp) == n;
    return fclose(fp) == 0 && ok;
}

// The folder, made on the first call, with "/" at its end.
inline const std::string &ramdir(const char *tag) {
    static std::string dir;
    if (!dir.empty()) return dir;
    const char *t = getenv("TMPDIR");
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : t && *t ? t : "/tmp";
    std::string tmpl = base + "/qv2" + tag + ".XXXXXX";
    if (!mkdtemp(tmpl.data())) exit(1);
    dir = tmpl + "/";
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    return dir;
}

} // namespace fz
