// The .cue resolution over any sheet. Beside the sheet lies one track file, "t.bin", so a
// sheet that names it resolves. A resolved track is the folder of the sheet followed by a
// non-empty name without a line end, at most 1023 bytes, naming a file that opens, with
// LBA 45000 at most 99:59:74 into it; a failure gives one of the sheet's texts, the
// missing file's with its path. The parser over the same text in memory (as an archive
// member is judged) gives the same answer: the same name and INDEX 01 where the file is
// there, the same text otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "disc_import/forms/cue.h"
#include "disc_import/forms/sheet.h"
#include "ramdir.h"

static std::string s_dir, s_cue, s_bin;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    s_dir = fz::ramdir("cuefuzz");
    s_cue = s_dir + "disc.cue";
    s_bin = s_dir + "t.bin";
    if (!fz::put_file(s_bin, "data", 4)) exit(1);
    return 0;
}

static void each(void *ctx, const char *name) {
    if (strnlen(name, SHEET_NAME_CAP) >= SHEET_NAME_CAP) abort();
    ++*(int *)ctx;
}

static const char *const texts[] = {
    // One text over two lines (the parentheses tell the compiler that no comma is missing).
    ("This .cue has no high-density area (no REM HIGH-DENSITY AREA line), so it is not the "
     "sheet of a GD-ROM."),
    "This .cue has no data track (MODE1) in its high-density area.",
    "This .cue names no FILE for its data track.",
    "The data track in this .cue has no valid INDEX 01 position (mm:ss:ff).",
};
static const char *const MISSING = "The data track file named in this .cue is missing:";

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (!fz::put_file(s_cue, data, size)) abort();

    char track[1024];
    memset(track, 0x55, sizeof track);
    int32_t first = -1;
    const char *err = nullptr;
    int r = lc_cue_resolve(s_cue.c_str(), track, &first, &err);
    size_t n = strnlen(track, sizeof track);
    if (n == sizeof track) abort(); // no terminator
    if (r == 0) {
        if (strncmp(track, s_dir.c_str(), s_dir.size()) != 0 || n == s_dir.size()) abort();
        if (strpbrk(track, "\r\n")) abort();
        if (first < 0 || first > 449999) abort();
        FILE *t = fopen(track, "rb");
        if (!t) abort();
        fclose(t);
    } else if (r == -1 && err) {
        bool known = strcmp(err, MISSING) == 0;
        for (const char *t : texts) known = known || strcmp(err, t) == 0;
        if (!known) abort();
        // Only the missing file's failure names a path, and it is the sheet's folder's.
        if ((strcmp(err, MISSING) == 0) != (n > 0)) abort();
        if (n && strncmp(track, s_dir.c_str(), s_dir.size()) != 0) abort();
    } else {
        abort();
    }

    // The same text in memory.
    char name[SHEET_NAME_CAP];
    memset(name, 0x55, sizeof name);
    int32_t mfirst = -1, files = 0;
    const char *merr = nullptr;
    int m = lc_cue_parse((const char *)data, size, name, &mfirst, each, &files, &merr);
    if (m == 0) {
        if (strnlen(name, sizeof name) == sizeof name || files < 1) abort();
        if (r == 0 && (s_dir + name != track || mfirst != first)) abort();
        // Where the file path failed, it did for want of the file (or of room for the path).
        if (r != 0 && strcmp(err, MISSING) != 0 && s_dir.size() + strlen(name) < 1024) abort();
    } else if (r == 0 || !merr || strcmp(merr, err) != 0) {
        abort();
    }

    std::string path(reinterpret_cast<const char *>(data), size);
    (void)is_cue(path.c_str());
    return 0;
}
