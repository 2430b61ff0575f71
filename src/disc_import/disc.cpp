#include "disc_import/disc.h"

#include <cstring>

#include "core/lc_file.h"
#include "disc_import/chd.h"

// Byte offset of the user data of disc sector `lba`; negative below the track's start.
static int64_t sec_off(const lc_disc *t, uint64_t lba) {
    return ((int64_t)lba - 45000 + t->first) * t->secsz + t->dataoff;
}

// One probe: the user data of track sector 16 must show the ISO 9660 identifier.
static int probe_at(lc_disc *t, int32_t secsz, int32_t dataoff, unsigned char *buf) {
    t->secsz = secsz;
    t->dataoff = dataoff;
    if (lc_seek(t->fp, (16 + (int64_t)t->first) * secsz + dataoff) != 0) return -1;
    if (fread(buf, 1, 2048, t->fp) != 2048) return -1;
    return memcmp(buf + 1, "CD001", 5) == 0 ? 0 : -1;
}

int lc_probe(lc_disc *track, unsigned char *buf) {
    if (track->chd) {
        track->secsz = 2048;
        track->dataoff = 0;
        return chd_read(track->chd, 45016, 1, buf) == 0 && memcmp(buf + 1, "CD001", 5) == 0 ? 0
                                                                                            : -1;
    }
    // Raw first, so a file that shows the identifier at both offsets counts as raw.
    if (probe_at(track, 2352, 16, buf) == 0) return 0;
    clearerr(track->fp);
    if (probe_at(track, 2048, 0, buf) == 0) return 0;
    return -1;
}

// Positions the stream at `off` before a sector's read. A seek through the C library costs
// a system call even when the target lies in the data already buffered (glibc resyncs the
// descriptor's offset; the Windows runtime even throws the buffer away), which makes a
// sector-by-sector copy several times slower. So a target that is the current position,
// or lies just ahead of it (the 304 bytes of trailer and header between two raw sectors),
// is reached inside the buffer; anything else is a real seek.
static int seek_to(FILE *fp, int64_t off) {
    static unsigned char gap[2352];
    int64_t cur = feof(fp) || ferror(fp) ? -1 : lc_tell(fp);
    if (cur == off) return 0;
    if (cur >= 0 && off > cur && off - cur <= (int64_t)sizeof gap)
        return fread(gap, 1, (size_t)(off - cur), fp) == (size_t)(off - cur) ? 0 : -1;
    return lc_seek(fp, off);
}

uint64_t lc_track_secs(lc_disc *track) {
    if (track->chd) return chd_secs(track->chd);
    int64_t bytes = track->fp ? lc_fsize(track->fp) : -1;
    if (bytes < 0 || track->secsz <= 0) return 0;
    uint64_t secs = ((uint64_t)bytes + (uint64_t)track->secsz - 1) / (uint64_t)track->secsz;
    return secs > (uint64_t)track->first ? secs - (uint64_t)track->first : 0;
}

int lc_sec(lc_disc *track, uint32_t lba, uint32_t n, unsigned char *buf) {
    if (track->chd) return chd_read(track->chd, lba, n, buf);
    for (uint32_t i = 0; i < n; i++) {
        int64_t off = sec_off(track, (uint64_t)lba + i);
        if (off < 0) return -1;
        if (seek_to(track->fp, off) != 0) return -1;
        if (fread(buf + (size_t)i * 2048, 1, 2048, track->fp) != 2048) return -1;
    }
    return 0;
}
