// What the disc fuzz targets share: a data track made from the fuzzer's input. The first
// input byte chooses the sector format (bit 0 set: raw 2352-byte sectors) and, in raw
// sectors, their EDC (bit 1 set: every sector carries a valid one, as a real dump; bit 2
// as well: one of them, chosen by the bits above, is damaged; else all zero, which the
// check passes over); the rest is the track from its descriptor sector (LBA 45016) on. The 16
// sectors of the system area in front of it are always the same bytes, so no mutation is spent on
// them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/edc.h"
#include "disc_import/iso9660.h"
#include "sampledisc/sample.h"

namespace fz {

struct track {
    bool raw = false;
    unsigned char *img = nullptr; // the track as a dump of its format would hold it
    size_t size = 0;              // its bytes: readers see no more than these
};

// Byte i of the fixed system area.
inline unsigned char sys_byte(size_t i) {
    return (unsigned char)(i * 131 + (i >> 11) * 7);
}

// Sets the EDC of raw sector `sec` of `t` for `format` (the input's first byte): valid,
// zero, or valid but wrong in the one sector the format's upper bits choose. A sector cut
// short by the end of the input has none.
inline void seal(track &t, size_t sec, int format) {
    const size_t full = t.size / RAW_SECTOR;
    if (!t.raw || sec >= full) return;
    const size_t bad = format & 4 ? (size_t)(format >> 3) % full : SIZE_MAX;
    unsigned char *s = t.img + sec * RAW_SECTOR;
    uint32_t code = format & 2 ? lc_edc(s, RAW_MODE1_EDC) ^ (sec == bad ? 1u : 0u) : 0;
    for (int i = 0; i < 4; i++) s[RAW_MODE1_EDC + i] = (unsigned char)(code >> (8 * i));
}

// Builds the track for `data`/`size` (the input without its format byte). A last sector
// that the input cuts short stays short in both formats, so a cut lands inside the data.
// Each format's track lives in one buffer kept from run to run. What does not depend on
// the input is laid out when the buffer grows: the system area, and in raw sectors the
// sync and address of every sector (raw_sector's) and the zeros of EDC and parity; a run
// copies only the input's bytes into place. What lies past `size` is left from longer
// inputs and is never seen: the track is read through a stream or a file of `size` bytes.
inline track make_track(bool raw, const unsigned char *data, size_t size, int format = 0) {
    static std::vector<unsigned char> bufs[2];
    std::vector<unsigned char> &b = bufs[raw ? 1 : 0];
    size_t user = GD_SYSTEM_AREA + size, full = user / ISO_SECTOR, rest = user % ISO_SECTOR;
    size_t need = raw ? full * RAW_SECTOR + (rest ? RAW_MODE1_DATA + rest : 0) : user;
    if (b.size() < need) {
        bool fresh = b.empty();
        b.resize(need);
        if (raw) {
            unsigned char s[RAW_SECTOR];
            uint32_t lba = GD_DATA_LBA;
            for (size_t at = 0; at < need; at += RAW_SECTOR, lba++) {
                raw_sector(s, lba, nullptr, 0);
                memcpy(b.data() + at, s, RAW_MODE1_DATA);
            }
        }
        if (fresh)
            for (size_t i = 0; i < GD_SYSTEM_AREA; i++)
                b[raw ? i / ISO_SECTOR * RAW_SECTOR + RAW_MODE1_DATA + i % ISO_SECTOR : i] =
                    sys_byte(i);
    }
    track t;
    t.raw = raw;
    t.img = b.data();
    t.size = need;
    if (!raw) {
        if (size) memcpy(b.data() + GD_SYSTEM_AREA, data, size);
        return t;
    }
    for (size_t at = 0, sec = ISO_PVD_SECTOR; at < size; at += ISO_SECTOR, sec++)
        memcpy(b.data() + sec * RAW_SECTOR + RAW_MODE1_DATA, data + at,
               size - at < ISO_SECTOR ? size - at : ISO_SECTOR);
    for (size_t sec = 0; sec < full; sec++) seal(t, sec, format);
    return t;
}

// Bytes of the system area in a track of the format: the same for every input.
inline size_t sys_bytes(bool raw) {
    return raw ? ISO_PVD_SECTOR * RAW_SECTOR : GD_SYSTEM_AREA;
}

// The descriptor sector's user data in the track (the input's first bytes after the
// format byte).
inline unsigned char *descriptor(const track &t) {
    return t.img + sys_bytes(t.raw) + (t.raw ? RAW_MODE1_DATA : 0);
}

// A path of the walk's list is sound: 1 to 259 bytes, parts joined by single "/", no part
// empty, "." or "..", and no backslash or ";" anywhere. A path cut at 259 bytes may end in
// any piece of its last name (an empty one, or dots).
inline bool sound_path(const char *p) {
    size_t n = strnlen(p, 260);
    if (n == 0 || n > 259) return false;
    if (strchr(p, '\\') || strchr(p, ';')) return false;
    const char *s = p;
    for (;;) {
        const char *e = strchr(s, '/');
        size_t k = e ? (size_t)(e - s) : strlen(s);
        if (k == 0 && e) return false; // an empty part between separators
        if (!e && n == 259) return true;
        if ((k == 1 && s[0] == '.') || (k == 2 && s[0] == '.' && s[1] == '.')) return false;
        if (!e) return true;
        s = e + 1;
    }
}

} // namespace fz
