#include "disc_import/disc.h"

#include <cstring>

#include "core/lc_file.h"

// Byte offset of the user data of disc sector `lba`; negative below the track's start.
static int64_t sec_off(const lc_disc *t, uint64_t lba) {
    return ((int64_t)lba - 45000) * t->secsz + t->dataoff;
}

// One probe: the user data of track sector 16 must show the ISO 9660 identifier.
static int probe_at(lc_disc *t, int32_t secsz, int32_t dataoff, unsigned char *buf) {
    t->secsz = secsz;
    t->dataoff = dataoff;
    if (lc_seek(t->fp, 16 * (int64_t)secsz + dataoff) != 0) return -1;
    if (fread(buf, 1, 2048, t->fp) != 2048) return -1;
    return memcmp(buf + 1, "CD001", 5) == 0 ? 0 : -1;
}

int lc_probe(lc_disc *track, unsigned char *buf) {
    // Raw first, so a file that shows the identifier at both offsets counts as raw.
    if (probe_at(track, 2352, 16, buf) == 0) return 0;
    clearerr(track->fp);
    if (probe_at(track, 2048, 0, buf) == 0) return 0;
    return -1;
}

int lc_sec(lc_disc *track, uint32_t lba, uint32_t n, unsigned char *buf) {
    for (uint32_t i = 0; i < n; i++) {
        int64_t off = sec_off(track, (uint64_t)lba + i);
        if (off < 0) return -1;
        // A seek per sector keeps the mapping simple; the stream's buffer makes a seek
        // inside the data already read cost no system call.
        if (lc_seek(track->fp, off) != 0) return -1;
        if (fread(buf + (size_t)i * 2048, 1, 2048, track->fp) != 2048) return -1;
    }
    return 0;
}
