// The CHD reader over any file: the header, the hunk map and the track list, then the data
// track's sectors through the hunk decoders and the cache. The fuzz build does not check
// CRCs (chd.cpp under FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION), so mutated maps and hunks
// reach the decoders instead of stopping at their checksums.
//
// After every run: a refused file has a text; an opened one answers every read with 0 or
// -1, a failed read with or without a codec's text, and its info stays within its sizes.
// The file is a stream over the input in memory. The search for a descriptor that is not
// where the track list says decompresses each hunk it spans once: an open costs at most
// the hunks of 601 frames and the first look.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disc_import/forms/chd.h"
#include "disc_import/forms/chd_format.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    // The file in memory: the reader only seeks and reads.
    static std::vector<unsigned char> copy;
    copy.assign(data, data + size);
    FILE *fp = size ? fmemopen(copy.data(), size, "rb") : nullptr;
    if (!fp) return 0;

    char err[400];
    err[0] = 0;
    lc_chd *c = nullptr;
    if (lc_chd_open(fp, &c, err, sizeof err) != 0) {
        if (c || !err[0]) abort();
        fclose(fp);
        return 0;
    }
    lc_chd_info info;
    lc_chd_facts(c, &info);
    if (info.hunkbytes == 0 || info.hunkbytes % CHD_FRAME || info.hunks == 0) abort();
    const uint64_t fph = info.hunkbytes / CHD_FRAME;
    if (info.loads > (600 + 2 * fph) / fph + 2) abort();

    // The first sectors in runs, as the job reads them, then a few sectors picked by the
    // input's last bytes, and past the end.
    static std::vector<unsigned char> buf(64 * 2048);
    uint32_t secs = lc_chd_secs(c);
    uint32_t upto = secs < 600 ? secs : 600;
    for (uint32_t s = 0; s < upto; s += 64) {
        uint32_t n = upto - s < 64 ? upto - s : 64;
        if (lc_chd_read(c, 45000 + s, n, buf.data()) != LC_READ_OK && lc_chd_why(c) &&
            !lc_chd_why(c)[0])
            abort();
    }
    for (size_t i = 0; i < 4 && i < size; i++) {
        uint32_t lba = 45000 + (secs ? (uint32_t)(data[size - 1 - i] * 2654435761u) % secs : 0);
        lc_read_ret r = lc_chd_read(c, lba, 1, buf.data());
        if (r != LC_READ_OK && r != LC_READ_FAIL && r != LC_DAMAGED) abort();
        // A damaged hunk is told by its first sector in the track, at or before the sector.
        if (r == LC_DAMAGED && (lc_chd_bad(c) < 45000 || lc_chd_bad(c) > lba)) abort();
        uint64_t off;
        uint32_t len;
        if (lc_chd_hunk_place(c, lba, &off, &len) == 0 && (off > size || len > size - off)) abort();
    }
    if (lc_chd_read(c, 45000 + secs, 1, buf.data()) != LC_READ_FAIL) abort();
    lc_chd_close(c);
    fclose(fp);
    return 0;
}
