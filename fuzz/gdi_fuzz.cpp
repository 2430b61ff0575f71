// The .gdi resolution over any file content, and the two name checks over the resolved
// path. A resolved track is the folder of the .gdi followed by a non-empty name that holds
// no line end, at most 1023 bytes in all; a failure gives one of the two texts. The parser
// over the same text in memory (as an archive member is judged) gives the same answer: the
// same name, or the same text, and its list of track files holds the data track's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disc_import/forms/gdi.h"
#include "disc_import/forms/sheet.h"
#include "ramdir.h"

static void each(void *ctx, const char *name) {
    auto *v = (std::vector<std::string> *)ctx;
    if (strnlen(name, SHEET_NAME_CAP) >= SHEET_NAME_CAP) abort();
    v->push_back(name);
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    const std::string &dir = fz::ramdir("gdifuzz");
    static const std::string gdi = dir + "disc.gdi";
    if (!fz::put_file(gdi, data, size)) abort();

    char track[1024];
    memset(track, 0x55, sizeof track);
    const char *err = nullptr;
    int r = lc_gdi_resolve(gdi.c_str(), track, &err);
    if (r == 0) {
        size_t n = strnlen(track, sizeof track);
        if (n == sizeof track) abort(); // no terminator
        if (strncmp(track, dir.c_str(), dir.size()) != 0 || n == dir.size()) abort();
        if (strpbrk(track, "\r\n")) abort();
        (void)track_name_ok(track);
    } else if (r == -1) {
        if (!err || strcmp(err, "This .gdi has no data track (LBA 45000).") != 0) abort();
    } else {
        abort();
    }

    // The same text in memory: the same answer.
    char name[SHEET_NAME_CAP];
    memset(name, 0x55, sizeof name);
    const char *merr = nullptr;
    std::vector<std::string> names;
    int m = lc_gdi_parse((const char *)data, size, name, each, &names, &merr);
    if (m != r) abort();
    if (m == 0) {
        if (strnlen(name, sizeof name) == sizeof name) abort();
        if (dir + name != track) abort();
        bool listed = false;
        for (const std::string &s : names) listed = listed || s == name;
        if (!listed) abort();
    } else if (!merr || strcmp(merr, err) != 0) {
        abort();
    }

    // The kind and name checks over the raw bytes as a path.
    std::string path(reinterpret_cast<const char *>(data), size);
    path = path.c_str();
    (void)is_gdi(path.c_str());
    (void)track_name_ok(path.c_str());
    return 0;
}
