// The EDC check's own speed: lc_edc_check over 64 MiB of raw Mode 1 sectors, in GB/s of
// the bytes it covers (RAW_MODE1_EDC bytes a sector: sync, header and user data), against the table
// code alone (slicing by 16) and a bit-by-bit CRC of the same polynomial. Thread CPU time, so that
// other load on the machine counts less; the median of the runs. For the benchmark only.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/bytes.h"
#include "core/edc.h"
#include "disc_import/iso9660.h"

static double cpu_now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static uint32_t bitwise(const unsigned char *p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
    }
    return crc;
}

int main(int argc, char **argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 9;
    const size_t secs = 64 * 1024 * 1024 / RAW_SECTOR;
    std::vector<unsigned char> raw(secs * RAW_SECTOR);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto &c : raw) {
        x ^= x >> 12, x ^= x << 25, x ^= x >> 27;
        c = (unsigned char)((x * 0x2545F4914F6CDD1Dull) >> 56);
    }
    for (size_t s = 0; s < secs; s++) {
        unsigned char *p = &raw[s * RAW_SECTOR];
        p[RAW_MODE] = 1;
        uint32_t e = lc_edc(p, RAW_MODE1_EDC);
        put_le32(p + RAW_MODE1_EDC, e);
    }
    // The bit-by-bit code agrees (on a part: it is slow).
    for (size_t s = 0; s < secs; s += 97)
        if (bitwise(&raw[s * RAW_SECTOR], RAW_MODE1_EDC) !=
            lc_edc(&raw[s * RAW_SECTOR], RAW_MODE1_EDC)) {
            fprintf(stderr, "edcbench: the codes differ at sector %zu\n", s);
            return 1;
        }
    // The median of the runs of `f` over every sector, in GB/s; 0 when a sector failed.
    auto measure = [&](auto f) {
        std::vector<double> t;
        for (int r = 0; r < runs; r++) {
            double a = cpu_now();
            size_t ok = 0;
            for (size_t s = 0; s < secs; s++) ok += f(&raw[s * RAW_SECTOR]);
            double b = cpu_now();
            if (ok != secs) return 0.0;
            t.push_back(b - a);
        }
        std::sort(t.begin(), t.end());
        return (double)secs * RAW_MODE1_EDC / t[t.size() / 2] / 1e9;
    };
    double gbs = measure([](const unsigned char *p) { return lc_edc_check(p) == LC_EDC_OK; });
    double table = measure([](const unsigned char *p) {
        uint32_t e = le32(p + RAW_MODE1_EDC);
        return lc_edc_table(p, RAW_MODE1_EDC) == e;
    });
    if (gbs == 0 || table == 0) {
        fprintf(stderr, "edcbench: a sector failed its check\n");
        return 1;
    }
    size_t part = secs / 16;
    double a = cpu_now();
    uint32_t sink = 0;
    for (size_t s = 0; s < part; s++) sink ^= bitwise(&raw[s * RAW_SECTOR], RAW_MODE1_EDC);
    double slow = (double)part * RAW_MODE1_EDC / (cpu_now() - a) / 1e9;
    printf("EDC check: %.2f GB/s (lc_edc_check, median of %d runs over %zu sectors); tables "
           "alone (slicing by 16): %.2f GB/s; bit by bit: %.3f GB/s (%x)\n",
           gbs, runs, secs, table, slow, (unsigned)(sink & 0xF));
    const char *out = getenv("QV2_BENCH_OUT");
    if (out) {
        FILE *f = fopen(out, "a");
        if (f) {
            fprintf(f, "edc_gbs %.3f\n", gbs);
            fclose(f);
        }
    }
    return 0;
}
