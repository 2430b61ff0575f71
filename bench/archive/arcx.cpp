// The archive reader as a command, for the benchmark and for looking at an archive:
//   arcx list ARCHIVE               one line per member: size, packed, CRC, flags, method, name
//   arcx x ARCHIVE NAME OUT         extracts the member NAME to the file OUT (- for stdout)
//   arcx all ARCHIVE DIR            extracts every safe, usable member below DIR, in order
// Exit code 0 on success, 1 with the failure text on stderr. The LZMA2 workers' output made
// ahead of the member waits in $TMPDIR (or /tmp), as the launcher's waits in its unpack
// folder.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lc_file.h"
#include "disc_import/archive/archive.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: arcx list ARCHIVE | x ARCHIVE NAME OUT | all ARCHIVE DIR\n");
        return 1;
    }
    char err[512];
    lc_arc a;
    if (lc_arc_open(argv[2], &a, err, sizeof err) != 0) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    const char *tmp = getenv("TMPDIR");
    a.scratch = tmp && tmp[0] ? tmp : "/tmp";
    std::atomic<int64_t> done{0};
    std::atomic<int> cancel{0};
    int rc = 0;
    if (strcmp(argv[1], "list") == 0) {
        for (int32_t i = 0; i < a.count; i++) {
            const lc_arc_member *e = &a.m[i];
            printf("%12" PRIu64 " %12" PRIu64 " %08x %c%c%c %-10s %" PRId64 " %s\n", e->size,
                   e->packed, e->crc, e->dir ? 'd' : '-', e->safe ? 's' : '!',
                   e->usable ? 'u' : 'x', e->how, e->offset, e->name);
        }
    } else if (strcmp(argv[1], "x") == 0 && argc == 5) {
        rc = 1;
        for (int32_t i = 0; i < a.count; i++) {
            if (strcmp(a.m[i].name, argv[3]) != 0) continue;
            if (strcmp(argv[4], "-") == 0) {
                auto put = [](void *, const unsigned char *p, size_t n) {
                    return fwrite(p, 1, n, stdout) == n ? 0 : -1;
                };
                rc = lc_arc_extract_to(&a, i, put, nullptr, &done, &cancel, err, sizeof err);
                if (fflush(stdout) != 0) rc = -1;
            } else {
                rc = lc_arc_extract(&a, i, argv[4], &done, &cancel, err, sizeof err);
            }
            rc = rc == 0 ? 0 : 2;
            break;
        }
        if (rc == 1) snprintf(err, sizeof err, "no member %s", argv[3]);
        if (rc) fprintf(stderr, "%s\n", err);
        rc = rc ? 1 : 0;
    } else if (strcmp(argv[1], "all") == 0 && argc == 4) {
        for (int32_t i = 0; i < a.count && rc == 0; i++) {
            char path[2200];
            if (lc_arc_path(&a, i, argv[3], path, sizeof path) != 0) continue;
            if (a.m[i].dir) {
                lc_mkdirs(path);
                continue;
            }
            std::string dir(path);
            dir.resize(dir.rfind('/'));
            lc_mkdirs(dir.c_str());
            if (lc_arc_extract(&a, i, path, &done, &cancel, err, sizeof err) != 0) {
                fprintf(stderr, "%s\n", err);
                rc = 1;
            }
        }
    } else {
        fprintf(stderr, "unknown command\n");
        rc = 1;
    }
    lc_arc_close(&a);
    return rc;
}
