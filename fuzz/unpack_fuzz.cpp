// The archive intake over any archive bytes: the one dump in a .zip or .7z found and
// unpacked into a folder in memory, as a job does before its extraction. After every run:
// a refusal has its text and names no dump; a success names a dump, a regular file below
// the unpack folder. Nothing is written outside that folder and nothing in it is a link;
// it holds no more than the bomb rule lets one member declare (LC_ARC_MAX_RATIO times the
// archive's size, or LC_ARC_SMALL) and a sheet; on success every file in it has the size
// of the member it was unpacked from (by its path, letters compared without case), and
// the progress counted every byte written. Input: a byte (bit 0: a .7z, which as_7z
// makes one with matching header CRCs; else a .zip as it stands), then the archive.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "arc_fuzz.h"
#include "disc_import/archive/unpack.h"
#include "ramdir.h"
#include "shell/state.h"

namespace fs = std::filesystem;

static std::string fold(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size < 2) return 0;
    const std::string &ram = fz::ramdir("unpackfuzz");
    const bool sevenz = data[0] & 1;
    const std::string path = ram + (sevenz ? "in.7z" : "in.zip"), dir = ram + "u";
    std::vector<unsigned char> buf =
        sevenz ? as_7z(data + 1, size - 1) : std::vector<unsigned char>(data + 1, data + size);
    std::error_code ec;
    fs::remove_all(dir, ec);
    remove((ram + "in.7z").c_str());
    remove((ram + "in.zip").c_str());
    if (!fz::put_file(path, buf.data(), buf.size())) abort();

    g_core.cancel.store(0);
    g_core.done.store(0);
    g_core.total.store(0);
    char dump[LC_PATH_CAP], err[LC_MSG_CAP];
    memset(dump, 0x55, sizeof dump);
    err[0] = 0;
    const int r = lc_unpack(path.c_str(), dir.c_str(), dump, err, sizeof err);
    if (r == 0) {
        struct stat st;
        if (strncmp(dump, (dir + "/").c_str(), dir.size() + 1) != 0) abort();
        if (lstat(dump, &st) != 0 || !S_ISREG(st.st_mode)) abort();
    } else if (r != -1 || !err[0] || dump[0]) {
        abort();
    }

    // What the folder in memory holds: the archive, and the unpack folder's files.
    for (const fs::directory_entry &e : fs::directory_iterator(ram))
        if (e.path().string() != path && e.path().string() != dir) abort();
    uint64_t bytes = 0;
    lc_arc a;
    bool listed = r == 0 && lc_arc_open(path.c_str(), &a, err, sizeof err) == 0;
    if (r == 0 && !listed) abort(); // it opened a moment ago
    if (fs::exists(dir))
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
            if (e.is_symlink()) abort();
            if (e.is_directory()) continue;
            if (!e.is_regular_file()) abort();
            const uint64_t n = e.file_size();
            bytes += n;
            if (!listed) continue;
            const std::string rel = fold(fs::relative(e.path(), dir).string());
            bool found = false;
            for (int32_t i = 0; i < a.count && !found; i++)
                found = !a.m[i].dir && fold(a.m[i].name) == rel && a.m[i].size == n;
            if (!found) abort();
        }
    if (listed) lc_arc_close(&a);
    const uint64_t bomb = buf.size() * LC_ARC_MAX_RATIO;
    if (bytes > (bomb > LC_ARC_SMALL ? bomb : LC_ARC_SMALL) + (64u << 10)) abort();
    if (r == 0 && (g_core.done.load() != (int64_t)bytes || g_core.total.load() != (int64_t)bytes))
        abort();
    return 0;
}
