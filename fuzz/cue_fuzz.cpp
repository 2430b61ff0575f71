// The .cue resolution over any sheet. Beside the sheet lies one track file, "t.bin", so a
// sheet that names it resolves. A resolved track is the folder of the sheet followed by a
// non-empty name without a line end, at most 1023 bytes, naming a file that opens, with
// LBA 45000 at most 99:59:74 into it; a failure gives one of the sheet's texts, the
// missing file's with its path.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "disc_import/forms/cue.h"

static std::string s_dir, s_cue, s_bin;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char tmpl[] = "/tmp/qv2cuefuzz.XXXXXX";
    const char *d = mkdtemp(tmpl);
    if (!d) exit(1);
    s_dir = std::string(d) + "/";
    s_cue = s_dir + "disc.cue";
    s_bin = s_dir + "t.bin";
    FILE *fp = fopen(s_bin.c_str(), "wb");
    if (!fp) exit(1);
    fputs("data", fp);
    fclose(fp);
    atexit([] {
        remove(s_cue.c_str());
        remove(s_bin.c_str());
        rmdir(s_dir.c_str());
    });
    return 0;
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
    FILE *fp = fopen(s_cue.c_str(), "wb");
    if (!fp) abort();
    fwrite(data, 1, size, fp);
    fclose(fp);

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

    std::string path(reinterpret_cast<const char *>(data), size);
    (void)is_cue(path.c_str());
    return 0;
}
