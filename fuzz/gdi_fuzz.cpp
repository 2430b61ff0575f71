// The .gdi resolution over any file content, and the two name checks over the resolved
// path. A resolved track is the folder of the .gdi followed by a non-empty name that holds
// no line end, at most 1023 bytes in all; a failure gives one of the two texts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "disc_import/forms/gdi.h"

static std::string s_dir, s_gdi;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char tmpl[] = "/tmp/qv2gdifuzz.XXXXXX";
    const char *d = mkdtemp(tmpl);
    if (!d) exit(1);
    s_dir = std::string(d) + "/";
    s_gdi = s_dir + "disc.gdi";
    atexit([] {
        remove(s_gdi.c_str());
        rmdir(s_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    FILE *fp = fopen(s_gdi.c_str(), "wb");
    if (!fp) abort();
    fwrite(data, 1, size, fp);
    fclose(fp);

    char track[1024];
    memset(track, 0x55, sizeof track);
    const char *err = nullptr;
    int r = lc_gdi_resolve(s_gdi.c_str(), track, &err);
    if (r == 0) {
        size_t n = strnlen(track, sizeof track);
        if (n == sizeof track) abort(); // no terminator
        if (strncmp(track, s_dir.c_str(), s_dir.size()) != 0 || n == s_dir.size()) abort();
        if (strpbrk(track, "\r\n")) abort();
        (void)track_name_ok(track);
    } else if (r == -1) {
        if (!err || strcmp(err, "This .gdi has no data track (LBA 45000).") != 0) abort();
    } else {
        abort();
    }

    // The kind and name checks over the raw bytes as a path.
    std::string path(reinterpret_cast<const char *>(data), size);
    path = path.c_str();
    (void)is_gdi(path.c_str());
    (void)track_name_ok(path.c_str());
    return 0;
}
