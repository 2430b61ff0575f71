// What the disc fuzz targets share: a data track made from the fuzzer's input. The first
// input byte chooses the sector format (bit 0 set: raw 2352-byte sectors); the rest is the
// track from its descriptor sector (LBA 45016) on. The 16 sectors of the system area in
// front of it are always the same bytes, so no mutation is spent on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

// Builds the track for `data`/`size` (the input without its format byte). A last sector
// that the input cuts short stays short in both formats, so a cut lands inside the data.
// Each format's track lives in one buffer kept from run to run: the system area is laid
// out when the buffer is made, and a run copies only the input's bytes into place. Headers
// and trailers of raw sectors are never written, so they stay zero (they are never read;
// zero is as good as any byte). What lies past `size` is left from longer inputs and is
// never seen: the track is read through a stream or a file of `size` bytes.
inline track make_track(bool raw, const unsigned char *data, size_t size) {
    static std::vector<unsigned char> bufs[2];
    std::vector<unsigned char> &b = bufs[raw ? 1 : 0];
    size_t user = 32768 + size, full = user / 2048, rest = user % 2048;
    size_t need = raw ? full * 2352 + (rest ? 16 + rest : 0) : user;
    if (b.size() < need) {
        bool fresh = b.empty();
        b.resize(need);
        if (fresh)
            for (size_t i = 0; i < 32768; i++)
                b[raw ? i / 2048 * 2352 + 16 + i % 2048 : i] = sys_byte(i);
    }
    track t;
    t.raw = raw;
    t.img = b.data();
    t.size = need;
    if (!raw) {
        if (size) memcpy(b.data() + 32768, data, size);
        return t;
    }
    for (size_t at = 0, sec = 16; at < size; at += 2048, sec++)
        memcpy(b.data() + sec * 2352 + 16, data + at, size - at < 2048 ? size - at : 2048);
    return t;
}

// Bytes of the system area in a track of the format: the same for every input.
inline size_t sys_bytes(bool raw) {
    return raw ? 16 * 2352 : 32768;
}

// The descriptor sector's user data in the track (the input's first bytes after the
// format byte).
inline unsigned char *descriptor(const track &t) {
    return t.img + sys_bytes(t.raw) + (t.raw ? 16 : 0);
}

inline uint32_t le32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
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
