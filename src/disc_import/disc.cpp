#include "disc_import/disc.h"

#include <cstring>

#include "core/edc.h"
#include "core/lc_file.h"
#include "disc_import/forms/chd.h"
#include "disc_import/iso9660.h"

// Byte offset of the user data of disc sector `lba`; negative below the track's start.
static int64_t sec_off(const lc_disc *t, uint64_t lba) {
    return ((int64_t)lba - GD_DATA_LBA + t->first) * t->secsz + t->dataoff;
}

// One probe: the user data of the descriptor's track sector must show the ISO 9660 identifier.
static int probe_at(lc_disc *t, int32_t secsz, int32_t dataoff, unsigned char *buf) {
    t->secsz = secsz;
    t->dataoff = dataoff;
    if (lc_seek(t->fp, (ISO_PVD_SECTOR + (int64_t)t->first) * secsz + dataoff) != 0) return -1;
    if (fread(buf, 1, ISO_SECTOR, t->fp) != ISO_SECTOR) return -1;
    return memcmp(buf + VD_ID, VD_MAGIC, VD_MAGIC_LEN) == 0 ? 0 : -1;
}

lc_read_ret lc_probe(lc_disc *track, unsigned char *buf) {
    if (track->chd) {
        track->secsz = ISO_SECTOR;
        track->dataoff = 0;
        lc_read_ret r = lc_sec(track, GD_DATA_LBA + ISO_PVD_SECTOR, 1, buf);
        if (r == LC_DAMAGED) return r;
        return r == LC_READ_OK && memcmp(buf + VD_ID, VD_MAGIC, VD_MAGIC_LEN) == 0 ? LC_READ_OK
                                                                                   : LC_READ_FAIL;
    }
    // Raw first, so a file that shows the identifier at both offsets counts as raw.
    if (probe_at(track, RAW_SECTOR, RAW_MODE1_DATA, buf) == 0) return LC_READ_OK;
    clearerr(track->fp);
    if (probe_at(track, ISO_SECTOR, 0, buf) == 0) return LC_READ_OK;
    return LC_READ_FAIL;
}

// A stream without a file behind it (a memory stream) cannot take positioned reads: its
// sectors are read one by one through the stream, each positioned first. A seek through
// the C library costs a system call even when the target lies in the data already
// buffered (glibc resyncs the descriptor's offset; the Windows runtime even throws the
// buffer away), so a target that is the current position, or lies just ahead of it (the
// 304 bytes of trailer and header between two raw sectors), is reached inside the buffer.
// Asking for the position costs as well: glibc's ftello makes an lseek system call on
// every call, and the Windows runtime's _ftelli64 takes about 11 us under Wine. That is why
// a track file never comes here.
static int seek_to(FILE *fp, int64_t off) {
    static unsigned char gap[RAW_SECTOR];
    int64_t cur = feof(fp) || ferror(fp) ? -1 : lc_tell(fp);
    if (cur == off) return 0;
    if (cur >= 0 && off > cur && off - cur <= (int64_t)sizeof gap)
        return fread(gap, 1, (size_t)(off - cur), fp) == (size_t)(off - cur) ? 0 : -1;
    return lc_seek(fp, off);
}

static lc_read_ret sec_stream(lc_disc *track, uint64_t lba, uint32_t n, unsigned char *buf) {
    for (uint32_t i = 0; i < n; i++) {
        int64_t off = sec_off(track, lba + i);
        if (off < 0) return LC_READ_FAIL;
        if (seek_to(track->fp, off) != 0) return LC_READ_FAIL;
        if (fread(buf + (size_t)i * ISO_SECTOR, 1, ISO_SECTOR, track->fp) != ISO_SECTOR)
            return LC_READ_FAIL;
    }
    return LC_READ_OK;
}

uint64_t lc_track_secs(lc_disc *track) {
    if (track->chd) return lc_chd_secs(track->chd);
    int64_t bytes = track->fp ? lc_fsize(track->fp) : -1;
    if (bytes < 0 || track->secsz <= 0) return 0;
    uint64_t secs = ((uint64_t)bytes + (uint64_t)track->secsz - 1) / (uint64_t)track->secsz;
    return secs > (uint64_t)track->first ? secs - (uint64_t)track->first : 0;
}

uint64_t lc_track_held(lc_disc *track) {
    uint64_t all = lc_track_secs(track) * ISO_SECTOR;
    if (!track->chd) return all;
    uint64_t held = lc_chd_held(track->chd);
    return held < all ? held : all;
}

uint64_t lc_track_blank(lc_disc *track) {
    if (!track->chd) return 0;
    uint64_t left = lc_track_secs(track) * ISO_SECTOR - lc_track_held(track);
    uint64_t blank = lc_chd_blank(track->chd);
    return blank < left ? blank : left;
}

// Bytes from the first byte of user data of a run of n sectors to the last: every sector
// but the last whole, framing included.
static size_t span(const lc_disc *t, uint64_t n) {
    return (size_t)((n - 1) * (uint64_t)t->secsz + ISO_SECTOR);
}

int lc_track_has(lc_disc *track, uint64_t end) {
    if (end <= GD_DATA_LBA) return 1;
    if (track->chd) return end - GD_DATA_LBA <= lc_chd_secs(track->chd);
    int64_t bytes = track->fp ? lc_fsize(track->fp) : -1;
    if (bytes < 0 || track->secsz <= 0) return 1;
    return sec_off(track, end - 1) + (int64_t)ISO_SECTOR <= bytes;
}

static lc_read_ret chd_sec(lc_disc *track, uint32_t lba, uint32_t n, unsigned char *buf) {
    lc_read_ret r = lc_chd_read(track->chd, lba, n, buf);
    if (r == LC_DAMAGED) track->bad = lc_chd_bad(track->chd);
    return r;
}

lc_read_ret lc_sec(lc_disc *track, uint32_t lba, uint32_t n, unsigned char *buf) {
    if (track->chd) return chd_sec(track, lba, n, buf);
    if (track->secsz < (int32_t)ISO_SECTOR) return sec_stream(track, lba, n, buf);
    // Each read takes the sectors whose run, framing included, fits in the part of `buf`
    // still to fill; it lands at the end of that part and each sector moves down into its
    // place, ahead of the ones still to move. 2048-byte sectors come in one read; raw ones
    // in a few, the tail of the buffer shrinking to an eighth with each.
    for (uint32_t done = 0; done < n;) {
        uint64_t left = n - done;
        uint64_t m =
            (left * ISO_SECTOR + (uint64_t)(track->secsz - ISO_SECTOR)) / (uint64_t)track->secsz;
        size_t bytes = span(track, m);
        unsigned char *at = buf + (size_t)n * ISO_SECTOR - bytes;
        int64_t off = sec_off(track, (uint64_t)lba + done);
        if (off < 0) return LC_READ_FAIL;
        int64_t got = lc_pread(track->fp, off, at, bytes);
        if (got == LC_PREAD_NO_FILE)
            return sec_stream(track, (uint64_t)lba + done, n - done,
                              buf + (size_t)done * ISO_SECTOR);
        if (got != (int64_t)bytes) return LC_READ_FAIL;
        if (track->secsz != ISO_SECTOR)
            for (uint64_t k = 0; k < m; k++)
                memmove(buf + (size_t)(done + k) * ISO_SECTOR, at + k * (uint64_t)track->secsz,
                        ISO_SECTOR);
        done += (uint32_t)m;
    }
    return LC_READ_OK;
}

lc_read_ret lc_run(lc_disc *track, uint32_t lba, uint32_t n, unsigned char *buf,
                   unsigned char **data, uint32_t *stride) {
    *data = buf;
    *stride = ISO_SECTOR;
    if (track->chd || n == 0 || track->secsz < (int32_t)ISO_SECTOR)
        return lc_sec(track, lba, n, buf);
    int64_t off = sec_off(track, lba);
    if (off < 0) return LC_READ_FAIL;
    if (track->secsz != (int32_t)RAW_SECTOR) {
        size_t bytes = span(track, n);
        int64_t got = lc_pread(track->fp, off, buf, bytes);
        if (got == LC_PREAD_NO_FILE) return sec_stream(track, lba, n, buf);
        if (got != (int64_t)bytes) return LC_READ_FAIL;
        *stride = (uint32_t)track->secsz;
        return LC_READ_OK;
    }
    // Raw sectors: from the first one's sync to the last one's EDC, still one read; the
    // data must all be there, the last sector's framing after it may be cut off.
    size_t need = (size_t)track->dataoff + span(track, n);
    size_t bytes = (size_t)(n - 1) * RAW_SECTOR + RAW_MODE1_EDC + 4;
    int64_t got = lc_pread(track->fp, off - track->dataoff, buf, bytes);
    if (got == LC_PREAD_NO_FILE) return sec_stream(track, lba, n, buf);
    if (got < (int64_t)need) return LC_READ_FAIL;
    uint32_t checked = got == (int64_t)bytes ? n : n - 1;
    for (uint32_t i = 0; i < checked; i++)
        if (lc_edc_check(buf + (size_t)i * RAW_SECTOR) == LC_EDC_BAD) {
            track->bad = lba + i;
            return LC_DAMAGED;
        }
    *data = buf + track->dataoff;
    *stride = RAW_SECTOR;
    return LC_READ_OK;
}
