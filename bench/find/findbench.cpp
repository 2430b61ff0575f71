// The dump finder's own cost: `findbench [--runs N] FOLDER...` searches the folders as the
// launcher does (disc_import/find.h) N times (default 7) and prints the median and the
// slowest wall time of a search, with what each read and opened and what it found. Built
// natively and for Windows, where it runs under Wine like the launcher (bench/find.sh).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disc_import/find.h"

// What the process has read so far, as the system counts it: bytes and read calls
// (Linux's /proc/self/io: rchar, syscr); -1 where there is no such count (under Wine the
// file is Wine's process's, whose count misses the reads a Windows program makes).
static void io_now(long long *bytes, long long *calls) {
    *bytes = *calls = -1;
#ifdef _WIN32
    return;
#endif
    FILE *fp = fopen("/proc/self/io", "r");
    if (!fp) return;
    char key[32];
    long long v;
    while (fscanf(fp, "%31s %lld", key, &v) == 2) {
        if (strcmp(key, "rchar:") == 0) *bytes = v;
        if (strcmp(key, "syscr:") == 0) *calls = v;
    }
    fclose(fp);
}

int main(int argc, char **argv) {
    int runs = 7, first = 1;
    if (argc > 2 && strcmp(argv[1], "--runs") == 0) {
        runs = atoi(argv[2]);
        first = 3;
    }
    if (first >= argc || runs < 1) {
        fprintf(stderr, "usage: findbench [--runs N] FOLDER...\n");
        return 2;
    }
    std::vector<double> ms;
    lc_search *s = new lc_search;
    long long b0, c0, b1, c1;
    io_now(&b0, &c0);
    for (int r = 0; r < runs; r++) {
        s->nfolder = 0;
        for (int i = first; i < argc; i++) lc_find_folder(s, argv[i]);
        auto t0 = std::chrono::steady_clock::now();
        if (lc_find(s) != 0) {
            fprintf(stderr, "findbench: out of memory\n");
            return 1;
        }
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    io_now(&b1, &c1);
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const lc_find_stats &st = s->st;
    printf("  time: median %.1f ms, slowest %.1f ms (%d runs)\n", sorted[sorted.size() / 2],
           sorted.back(), runs);
    printf("  read: %d entries in %d folders; %d candidates by name; %d files opened (bound %d); "
           "%d found%s\n",
           st.entries, st.folders, st.candidates, st.opened, FIND_OPENS, s->nhit,
           st.cut ? "; a bound was reached" : "");
    printf("  checks read: %.1f MB in %d reads (the finder's count; bound %.1f MB)\n",
           (double)st.bytes / 1e6, st.reads, (double)FIND_BYTES / 1e6);
    if (b0 >= 0 && b1 >= 0)
        printf("  system reads: %.1f MB in %lld calls per search\n", (double)(b1 - b0) / runs / 1e6,
               (c1 - c0) / runs);
    for (int i = 0; i < s->nhit; i++)
        printf("  found: %s (in %s)\n", s->hit[i].path, s->hit[i].where);
    delete s;
    return 0;
}
