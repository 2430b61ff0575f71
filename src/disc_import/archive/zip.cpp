#include "disc_import/archive/zip.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/bytes.h"
#include "core/lc_file.h"
#include "core/utf8.h"
#include "disc_import/archive/zip_format.h"

namespace {

// A name and an extra field, 65535 bytes at most each: the central entry's go at the start
// of the archive's buffer, the local header's after them, for the two to be compared.
constexpr size_t ZIP_NAMES_MAX = 2 * 65536;
static_assert(2 * ZIP_NAMES_MAX <= ARC_IN + ARC_OUT, "both fit in the archive's buffer");
static_assert(ZIP_END_SEARCH <= ARC_IN + ARC_OUT, "so does the end record's search");

// Code page 437, the zip names' code page when the UTF-8 flag is not set: 0x80-0xFF.
const uint16_t cp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool valid_utf8(const unsigned char *s, size_t n) {
    for (size_t i = 0; i < n;) {
        int len;
        if (utf8_next(s + i, n - i, &len) < 0) return false;
        i += (size_t)len;
    }
    return true;
}

// Where the central directory lies, from the end records.
struct zip_end {
    uint64_t entries, cdoff, cdsize;
    uint64_t limit; // where the end records start: nothing of a member may reach past it
    uint64_t base;  // added to every offset the records give (see read_end)
};

// 1 when the four bytes at `off` are `sig`.
bool sig_at(lc_arc *a, uint64_t off, uint32_t sig) {
    unsigned char b[4];
    return off <= a->fsize && arc_read(a, off, b, 4) == 0 && le32(b) == sig;
}

// Finds the end of central directory record in the last 64 KiB + 22 bytes. The record
// whose comment ends exactly at the end of the file wins; else the last one whose comment
// fits. -1 when there is none.
int64_t find_end(lc_arc *a, unsigned char *buf) {
    const uint64_t span = a->fsize < ZIP_END_SEARCH ? a->fsize : ZIP_END_SEARCH;
    if (span < ZIP_END) return -1;
    const uint64_t base = a->fsize - span;
    if (arc_read(a, base, buf, (size_t)span) != 0) return -1;
    int64_t loose = -1;
    for (int64_t i = (int64_t)span - ZIP_END; i >= 0; i--) {
        if (le32(buf + i) != ZIP_SIG_END) continue;
        const uint64_t end = (uint64_t)i + ZIP_END + le16(buf + i + ZIP_END_COMMENT_LEN);
        if (end == span) return (int64_t)(base + (uint64_t)i);
        if (end < span && loose < 0) loose = (int64_t)(base + (uint64_t)i);
    }
    return loose;
}

int read_end(lc_arc *a, zip_end *z, char *err, int errcap) {
    unsigned char *buf = a->buf;
    const int64_t at = find_end(a, buf);
    // A zip made to span disks that fitted in one file starts with a marker ("PK00", or
    // "PK\7\8" before the first segment of a split set) and its first local header after
    // it. Most writers count the offsets from the file's start, marker included; some count
    // them from the local header, as if the marker were not there.
    unsigned char head[4] = {};
    const bool got = a->fsize >= 4 && arc_read(a, 0, head, 4) == 0;
    const bool marker = got && (le32(head) == ZIP_SIG_DESCRIPTOR || le32(head) == ZIP_SIG_SPAN);
    z->base = 0;
    if (at < 0) {
        // A zip's start (a local header or the marker) makes it a zip whose end is missing;
        // anything else is not an archive. The marker of a split set is its first part,
        // whose end is in the last.
        if (got && le32(head) == ZIP_SIG_DESCRIPTOR)
            return arc_fail(err, errcap, "%s", ARC_T_MULTI);
        if (got && lc_arc_magic(head, 4) == LC_ARC_ZIP)
            return arc_fail(err, errcap, "%s", ARC_T_BAD);
        return arc_fail(err, errcap, "%s", ARC_T_NOT);
    }
    unsigned char e[ZIP_END];
    if (arc_read(a, (uint64_t)at, e, sizeof e) != 0) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    uint32_t disk = le16(e + ZIP_END_DISK), cddisk = le16(e + ZIP_END_CENTRAL_DISK);
    uint64_t ondisk = le16(e + ZIP_END_DISK_ENTRIES);
    z->entries = le16(e + ZIP_END_ENTRIES);
    z->cdsize = le32(e + ZIP_END_CENTRAL_SIZE);
    z->cdoff = le32(e + ZIP_END_CENTRAL_OFFSET);
    z->limit = (uint64_t)at;

    // The zip64 locator sits right before the end record when there is one.
    unsigned char l[ZIP_LOCATOR];
    if (at >= ZIP_LOCATOR && arc_read(a, (uint64_t)at - ZIP_LOCATOR, l, sizeof l) == 0 &&
        le32(l) == ZIP_SIG_LOCATOR) {
        if (le32(l + ZIP_LOCATOR_DISK) != 0 || le32(l + ZIP_LOCATOR_DISKS) > 1)
            return arc_fail(err, errcap, "%s", ARC_T_MULTI);
        uint64_t off = le64(l + ZIP_LOCATOR_OFFSET);
        // The marker's four bytes again: a record where the offset points, counted without
        // them, lies four bytes on.
        if (marker && !sig_at(a, off, ZIP_SIG_END64) && off < a->fsize &&
            sig_at(a, off + 4, ZIP_SIG_END64)) {
            z->base = 4;
            off += 4;
        }
        // Bytes in front that the writer did not count (a self-extractor's program put
        // before the zip): the record usually stands right before the locator, so where it
        // really is tells how many, for every offset.
        const uint64_t right = (uint64_t)at - ZIP_LOCATOR;
        if (z->base == 0 && !sig_at(a, off, ZIP_SIG_END64) && right >= ZIP_END64 &&
            right - ZIP_END64 > off && sig_at(a, right - ZIP_END64, ZIP_SIG_END64)) {
            z->base = right - ZIP_END64 - off;
            off = right - ZIP_END64;
        }
        unsigned char r[ZIP_END64];
        const uint64_t before = (uint64_t)at - ZIP_LOCATOR;
        if (off > before || before - off < ZIP_END64 || arc_read(a, off, r, sizeof r) != 0 ||
            le32(r) != ZIP_SIG_END64)
            return arc_fail(err, errcap, "%s", ARC_T_BAD);
        disk = le32(r + ZIP_END64_DISK);
        cddisk = le32(r + ZIP_END64_CENTRAL_DISK);
        ondisk = le64(r + ZIP_END64_DISK_ENTRIES);
        z->entries = le64(r + ZIP_END64_ENTRIES);
        z->cdsize = le64(r + ZIP_END64_CENTRAL_SIZE);
        z->cdoff = le64(r + ZIP_END64_CENTRAL_OFFSET);
        z->limit = off;
    } else if (z->entries == ZIP_MAX16 || z->cdsize == ZIP_MAX32 || z->cdoff == ZIP_MAX32) {
        return arc_fail(err, errcap, "%s", ARC_T_BAD);
    }
    if (disk != 0 || cddisk != 0 || ondisk != z->entries)
        return arc_fail(err, errcap, "%s", ARC_T_MULTI);
    // Offsets counted without the marker: the central directory lies 4 bytes further on.
    if (marker && z->base == 0 && z->entries > 0 && z->cdoff < a->fsize &&
        !sig_at(a, z->cdoff, ZIP_SIG_CENTRAL) && sig_at(a, z->cdoff + 4, ZIP_SIG_CENTRAL))
        z->base = 4;
    // The same without a zip64 record: the central directory ends where the end records
    // start, so where it really begins tells the bytes in front, as unzip, 7-Zip and bsdtar
    // take it.
    if (z->base == 0 && z->entries > 0 && z->cdsize <= z->limit &&
        z->limit - z->cdsize > z->cdoff && !sig_at(a, z->cdoff, ZIP_SIG_CENTRAL) &&
        sig_at(a, z->limit - z->cdsize, ZIP_SIG_CENTRAL))
        z->base = z->limit - z->cdsize - z->cdoff;
    if (z->cdoff > z->limit) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    z->cdoff += z->base;
    if (z->cdoff > z->limit || z->cdsize > z->limit - z->cdoff)
        return arc_fail(err, errcap, "%s", ARC_T_BAD);
    if (z->entries > (uint64_t)LC_ARC_MAX_MEMBERS) return arc_many(err, errcap);
    if (z->entries > z->cdsize / ZIP_CENTRAL) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    return 0;
}

// The name of a central entry in UTF-8 with "/" separators, cut at LC_ARC_NAME_MAX bytes
// (a cut name is unsafe by its length). `raw` holds nlen bytes, `ext` the extra field.
size_t entry_name(const unsigned char *raw, size_t nlen, const unsigned char *ext, size_t elen,
                  uint16_t flags, unsigned host, char *out) {
    const size_t cap = (size_t)LC_ARC_NAME_MAX;
    size_t o = 0;
    // The Info-ZIP Unicode path field holds the UTF-8 name of a header name in another code
    // page; it counts only while the CRC of that header name matches.
    const unsigned char *u = nullptr;
    size_t ulen = 0;
    for (size_t i = 0; i + ZIP_EXTRA <= elen;) {
        const unsigned id = le16(ext + i), n = le16(ext + i + ZIP_EXTRA_SIZE);
        const unsigned char *d = ext + i + ZIP_EXTRA;
        if (i + ZIP_EXTRA + n > elen) break;
        if (id == ZIP_X_UNICODE_PATH && n >= ZIP_UPATH_NAME && d[0] == 1 &&
            le32(d + ZIP_UPATH_CRC) == (uint32_t)crc32(0, raw, (uInt)nlen)) {
            u = d + ZIP_UPATH_NAME;
            ulen = n - ZIP_UPATH_NAME;
        }
        i += ZIP_EXTRA + n;
    }
    if (!(flags & ZIP_F_UTF8) && u) {
        raw = u;
        nlen = ulen;
        flags |= ZIP_F_UTF8;
    }
    // Without the flag a name is CP437, except one written on Unix or macOS (whose zip
    // tools store the file system's bytes) that is valid UTF-8.
    const bool utf8 = (flags & ZIP_F_UTF8) ||
                      ((host == ZIP_HOST_UNIX || host == ZIP_HOST_OSX) && valid_utf8(raw, nlen));
    for (size_t i = 0; i < nlen && o < cap; i++) {
        unsigned char c = raw[i];
        if (utf8 || c < 0x80) {
            out[o++] = c == '\\' ? '/' : (char)c;
        } else {
            char tmp[4];
            int k = utf8_put(cp437[c - 0x80], tmp);
            for (int j = 0; j < k && o < cap; j++) out[o++] = tmp[j];
        }
    }
    return o;
}

// The fields of a zip64 extended information field that are present in the header: each
// 32-bit field that holds ZIP_MAX32 (the disk ZIP_MAX16) is replaced, in this order.
int zip64_fields(const unsigned char *ext, size_t elen, uint64_t *usize, uint64_t *csize,
                 uint64_t *off, uint32_t *disk) {
    for (size_t i = 0; i + ZIP_EXTRA <= elen;) {
        const unsigned id = le16(ext + i), n = le16(ext + i + ZIP_EXTRA_SIZE);
        if (i + ZIP_EXTRA + n > elen) return -1;
        if (id == ZIP_X_ZIP64) {
            const unsigned char *p = ext + i + ZIP_EXTRA;
            size_t k = 0;
            for (uint64_t *v : {usize, csize, off}) {
                if (!v || *v != ZIP_MAX32) continue;
                if (k + 8 > n) return -1;
                *v = le64(p + k);
                k += 8;
            }
            if (disk && *disk == ZIP_MAX16) {
                if (k + 4 > n) return -1;
                *disk = le32(p + k);
            }
            return 0;
        }
        i += ZIP_EXTRA + n;
    }
    return (usize && *usize == ZIP_MAX32) || (csize && *csize == ZIP_MAX32) ||
                   (off && *off == ZIP_MAX32) || (disk && *disk == ZIP_MAX16)
               ? -1
               : 0;
}

const char *method_name(unsigned m) {
    switch (m) {
    case ZIP_M_STORED:
        return "stored";
    case 1:
        return "shrink";
    case 6:
        return "implode";
    case ZIP_M_DEFLATE:
        return "deflate";
    case 9:
        return "deflate64";
    case 12:
        return "bzip2";
    case 14:
        return "LZMA";
    case 93:
        return "zstd";
    case 95:
        return "xz";
    case 96:
        return "JPEG";
    case 97:
        return "WavPack";
    case 98:
        return "PPMd";
    case ZIP_M_AES:
        return "AES";
    }
    return "";
}

// The local header of member e, checked against its central entry: the signature, the
// method, the encryption flag and, without a data descriptor, CRC and sizes.
// Gives the data offset, or -1.
int64_t local_data(lc_arc *a, const lc_arc_member *e, uint64_t lho, uint64_t limit) {
    unsigned char h[ZIP_LOCAL];
    if (lho > limit || limit - lho < ZIP_LOCAL || arc_read(a, lho, h, sizeof h) != 0) return -1;
    const size_t ln = le16(h + ZIP_LOC_NAME_LEN), le = le16(h + ZIP_LOC_EXTRA_LEN);
    const uint64_t data = lho + ZIP_LOCAL + ln + le;
    const uint16_t flags = le16(h + ZIP_LOC_FLAGS);
    if (le32(h) != ZIP_SIG_LOCAL || le16(h + ZIP_LOC_METHOD) != e->method ||
        (flags & ZIP_F_ENCRYPTED) != (e->flags & ZIP_F_ENCRYPTED) || data > limit ||
        e->packed > limit - data)
        return -1;
    // The name is the central directory's: a local one in another spelling (a code-page
    // name whose Unicode field only the central entry has) is no damage, as other readers
    // take it.
    unsigned char *buf = a->buf + ZIP_NAMES_MAX; // after the central entry's name and extra
    if (arc_read(a, lho + ZIP_LOCAL, buf, ln + le) != 0) return -1;
    if (!(flags & ZIP_F_DESCRIPTOR)) {
        uint64_t usize = le32(h + ZIP_LOC_SIZE), csize = le32(h + ZIP_LOC_PACKED);
        if (zip64_fields(buf + ln, le, &usize, &csize, nullptr, nullptr) != 0) {
            // Some writers give 0xFFFFFFFF in the local header without the field.
            usize = e->size;
            csize = e->packed;
        }
        if (le32(h + ZIP_LOC_CRC) != e->crc || usize != e->size || csize != e->packed) return -1;
    } else {
        // The descriptor after the data, with or without its signature, must agree on the
        // CRC; its sizes are 32 or 64 bits, which the header does not tell.
        unsigned char d[8];
        if (data + e->packed + sizeof d <= limit &&
            arc_read(a, data + e->packed, d, sizeof d) == 0) {
            const uint32_t crc = le32(d) == ZIP_SIG_DESCRIPTOR ? le32(d + 4) : le32(d);
            if (crc != e->crc) return -1;
        }
    }
    return (int64_t)data;
}

int by_offset(const void *x, const void *y) {
    const uint64_t *p = (const uint64_t *)x, *q = (const uint64_t *)y;
    return p[0] < q[0] ? -1 : p[0] > q[0] ? 1 : 0;
}

// The first local header (at the file's start, or after a span marker) of an archive whose
// central directory is encrypted: PKWARE's strong encryption flags it, masks the local
// headers' fields and leaves end records that no reader can follow.
bool directory_encrypted(lc_arc *a) {
    for (uint64_t at : {(uint64_t)0, (uint64_t)4}) {
        unsigned char h[ZIP_LOCAL];
        if (a->fsize < at + ZIP_LOCAL || arc_read(a, at, h, sizeof h) != 0 ||
            le32(h) != ZIP_SIG_LOCAL)
            continue;
        return (le16(h + ZIP_LOC_FLAGS) & (ZIP_F_CD_ENCRYPTED | ZIP_F_STRONG)) != 0;
    }
    return false;
}

int read_directory(lc_arc *a, char *err, int errcap);

} // namespace

int zip_open(lc_arc *a, char *err, int errcap) {
    if (read_directory(a, err, errcap) == 0) return 0;
    // A directory that could not be read because it is encrypted: the password is the
    // reason, not damage or a part of a set (memory running out stays what it is).
    const size_t mem = strlen(ARC_T_MEM);
    const bool nomem =
        errcap > 0 &&
        strncmp(err, ARC_T_MEM, mem < (size_t)errcap - 1 ? mem : (size_t)errcap - 1) == 0;
    if (!nomem && directory_encrypted(a)) arc_fail(err, errcap, "%s", ARC_T_ENC_ALL);
    return -1;
}

namespace {

int read_directory(lc_arc *a, char *err, int errcap) {
    zip_end z{};
    if (read_end(a, &z, err, errcap) != 0) return -1;
    a->count = (int32_t)z.entries;
    a->m = (lc_arc_member *)lc_calloc(z.entries ? z.entries : 1, sizeof(lc_arc_member));
    // Start and end of each member's bytes, to find overlaps: the bomb made of members
    // that share their data.
    uint64_t *span = (uint64_t *)lc_malloc((z.entries ? z.entries : 1) * 2 * sizeof(uint64_t));
    arc_names names{};
    char uname[LC_ARC_NAME_MAX + 4];
    int rc = a->m && span ? 0 : arc_fail(err, errcap, "%s", ARC_T_MEM);
    uint64_t pos = z.cdoff;
    const uint64_t cdend = z.cdoff + z.cdsize;
    for (int32_t i = 0; rc == 0 && i < a->count; i++) {
        lc_arc_member *e = &a->m[i];
        unsigned char h[ZIP_CENTRAL];
        if (cdend - pos < sizeof h || arc_read(a, pos, h, sizeof h) != 0 ||
            le32(h) != ZIP_SIG_CENTRAL) {
            rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
            break;
        }
        const size_t nlen = le16(h + ZIP_CEN_NAME_LEN), elen = le16(h + ZIP_CEN_EXTRA_LEN),
                     clen = le16(h + ZIP_CEN_COMMENT_LEN);
        unsigned char *raw = a->buf; // name and extra field: at most ZIP_NAMES_MAX
        if (cdend - pos - ZIP_CENTRAL < nlen + elen + clen ||
            arc_read(a, pos + ZIP_CENTRAL, raw, nlen + elen) != 0) {
            rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
            break;
        }
        e->flags = le16(h + ZIP_CEN_FLAGS);
        e->method = le16(h + ZIP_CEN_METHOD);
        e->crc = le32(h + ZIP_CEN_CRC);
        e->has_crc = 1;
        e->packed = le32(h + ZIP_CEN_PACKED);
        e->size = le32(h + ZIP_CEN_SIZE);
        uint32_t disk = le16(h + ZIP_CEN_DISK);
        uint64_t lho = le32(h + ZIP_CEN_LOCAL);
        if (zip64_fields(raw + nlen, elen, &e->size, &e->packed, &lho, &disk) != 0) {
            rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
            break;
        }
        if (disk != 0) {
            rc = arc_fail(err, errcap, "%s", ARC_T_MULTI);
            break;
        }
        if (lho <= z.limit) lho += z.base;
        const unsigned host = h[ZIP_CEN_HOST];
        size_t n = entry_name(raw, nlen, raw + nlen, elen, e->flags, host, uname);
        const uint32_t attr = le32(h + ZIP_CEN_ATTRIBUTES);
        // A folder ends with "/" (or has the MS-DOS folder attribute and no data).
        if (n > 0 && uname[n - 1] == '/') {
            e->dir = 1;
            n--;
        } else if ((attr & ARC_ATTR_DIRECTORY) && host == ZIP_HOST_DOS && e->size == 0) {
            e->dir = 1;
        }
        const int64_t at = arc_name_add(&names, uname, n);
        if (at < 0) {
            rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
            break;
        }
        e->nameat = (uint32_t)at;
        e->folder = -1;
        e->how = method_name(e->method);
        const int64_t data = local_data(a, e, lho, z.cdoff);
        if (data < 0) {
            rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
            break;
        }
        e->at = (uint64_t)data;
        const bool encrypted =
            (e->flags & (ZIP_F_ENCRYPTED | ZIP_F_STRONG)) || e->method == ZIP_M_AES;
        e->offset = e->method == ZIP_M_STORED && !encrypted && !e->dir ? data : -1;
        span[2 * i] = lho;
        span[2 * i + 1] = (uint64_t)data + e->packed;
        pos += ZIP_CENTRAL + nlen + elen + clen;
    }
    if (rc == 0) {
        qsort(span, (size_t)a->count, 2 * sizeof(uint64_t), by_offset);
        for (int32_t i = 1; i < a->count; i++)
            if (span[2 * i] < span[2 * i - 1]) rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
    }
    free(span);
    a->names = names.p;
    return rc;
}

} // namespace

int zip_check(const lc_arc *a, int32_t i, char *err, int errcap) {
    const lc_arc_member *e = &a->m[i];
    char show[200];
    if ((e->flags & (ZIP_F_ENCRYPTED | ZIP_F_STRONG)) || e->method == ZIP_M_AES)
        return arc_fail(err, errcap, ARC_T_ENC, arc_show(a, i, show, sizeof show));
    if (e->method != ZIP_M_STORED && e->method != ZIP_M_DEFLATE) {
        char what[32] = "";
        if (*e->how) snprintf(what, sizeof what, " (%s)", e->how);
        return arc_fail(err, errcap, ARC_T_METHOD, arc_show(a, i, show, sizeof show), e->method,
                        what);
    }
    // A stored member is its packed bytes.
    if (e->method == ZIP_M_STORED && e->packed != e->size)
        return arc_fail(err, errcap, "%s", ARC_T_BAD);
    return 0;
}

int zip_read(lc_arc *a, int32_t i, arc_out *o, char *err, int errcap) {
    const lc_arc_member *e = &a->m[i];
    unsigned char *in = a->buf, *out = a->buf + ARC_IN;
    if (lc_seek(a->fp, (int64_t)e->at) != 0) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    uint64_t left = e->packed;
    if (e->method == ZIP_M_STORED) {
        while (left > 0) {
            const size_t n = left < ARC_OUT ? (size_t)left : ARC_OUT;
            if (fread(out, 1, n, a->fp) != n) return arc_fail(err, errcap, "%s", ARC_T_BAD);
            if (arc_emit(a, o, out, n, err, errcap) != 0) return -1;
            left -= n;
        }
        return 0;
    }
    z_stream s{};
    s.zalloc = lc_zalloc;
    s.zfree = lc_zfree;
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return arc_fail(err, errcap, "%s", MSG_READ);
    int rc = 0;
    for (;;) {
        if (s.avail_in == 0 && left > 0) {
            const size_t n = left < ARC_IN ? (size_t)left : ARC_IN;
            if (fread(in, 1, n, a->fp) != n) {
                rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
                break;
            }
            s.next_in = in;
            s.avail_in = (uInt)n;
            left -= n;
        }
        s.next_out = out;
        s.avail_out = (uInt)ARC_OUT;
        const int z = inflate(&s, Z_NO_FLUSH);
        const size_t made = ARC_OUT - s.avail_out;
        if (arc_emit(a, o, out, made, err, errcap) != 0) {
            rc = -1;
            break;
        }
        if (z == Z_STREAM_END) break;
        // The data is corrupt, or its packed bytes end before the stream does.
        if ((z != Z_OK && z != Z_BUF_ERROR) || (made == 0 && s.avail_in == 0 && left == 0)) {
            rc = arc_fail(err, errcap, "%s", MSG_READ);
            break;
        }
    }
    inflateEnd(&s);
    return rc;
}
