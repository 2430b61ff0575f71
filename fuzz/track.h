// What the disc fuzz targets share: a data track made from the fuzzer's input. The first
// input byte chooses the sector format (bit 0 set: raw 2352-byte sectors); the rest is the
// track from its descriptor sector (LBA 45016) on. The 16 sectors of the system area in
// front of it are always the same bytes, so no mutation is spent on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "disc_import/iso9660.h"
#include "sampledisc/sample.h"

namespace fz {

struct track {
    bool raw = false;
    std::vector<unsigned char> img; // the track as a dump of its format would hold it
};

// Byte i of the fixed system area.
inline unsigned char sys_byte(size_t i) {
    return (unsigned char)(i * 131 + (i >> 11) * 7);
}

// Builds the track for `data`/`size` (the input without its format byte). A last sector
// that the input cuts short stays short in both formats, so a cut lands inside the data.
inline track make_track(bool raw, const unsigned char *data, size_t size) {
    std::vector<unsigned char> user(GD_SYSTEM_AREA + size);
    for (size_t i = 0; i < GD_SYSTEM_AREA; i++) user[i] = sys_byte(i);
    if (size) memcpy(user.data() + GD_SYSTEM_AREA, data, size);
    track t;
    t.raw = raw;
    if (!raw) {
        t.img = std::move(user);
        return t;
    }
    unsigned char s[RAW_SECTOR];
    uint32_t lba = GD_DATA_LBA;
    for (size_t at = 0; at < user.size(); at += ISO_SECTOR, lba++) {
        size_t n = user.size() - at < ISO_SECTOR ? user.size() - at : ISO_SECTOR;
        raw_sector(s, lba, user.data() + at, n);
        t.img.insert(t.img.end(), s, s + (n == ISO_SECTOR ? RAW_SECTOR : RAW_MODE1_DATA + n));
    }
    return t;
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
