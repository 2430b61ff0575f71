// launcher.ini reading over any file content. The saved track is at most 1023 bytes, holds
// no line feed and stands in the input right after a "track="; the ok flag is set only
// where the input holds "ok=1".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    FILE *fp = fmemopen(in.empty() ? nullptr : in.data(), in.size(), "rb");
    if (!fp) return 0;
    char track[1024];
    memset(track, 0x55, sizeof track);
    int ok = ini_read(fp, track);
    fclose(fp);
    size_t n = strnlen(track, sizeof track);
    if (n == sizeof track || (ok != 0 && ok != 1)) abort();
    if (strchr(track, '\n')) abort();
    if (ok && in.find("ok=1") == std::string::npos) abort();
    if (n && in.find("track=" + std::string(track, n)) == std::string::npos) abort();
    return 0;
}
