#include "disc_import/archive/peek.h"

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/lc_file.h"
#include "core/utf8.h"
#include "disc_import/archive/archive.h"
#include "disc_import/archive/sevenz_format.h"
#include "disc_import/archive/zip_format.h"

namespace {

// The reads of one peek, counted and bounded.
struct peeker {
    FILE *fp;
    uint64_t max, used = 0;
    uint32_t calls = 0;
    // `n` bytes at `off` into `buf`, when they are within the bound and all there. A
    // stream with no file behind it (a memory stream) is read through the stream.
    bool read(uint64_t off, void *buf, size_t n) {
        if (n > max - used) return false;
        used += n;
        calls++;
        int64_t got = lc_pread(fp, (int64_t)off, buf, n);
        if (got == LC_PREAD_NO_FILE)
            return lc_seek(fp, (int64_t)off) == 0 && fread(buf, 1, n, fp) == n;
        return got == (int64_t)n;
    }
};

// A name in UTF-8 by the rule the name checks use (the shortest form of each character).
bool valid_utf8(const unsigned char *s, size_t n) {
    for (size_t i = 0; i < n;) {
        int len = 0;
        if (utf8_next(s + i, n - i, &len) < 0) return false;
        i += (size_t)len;
    }
    return true;
}

// Where the central directory lies and how many entries it has, from the end records.
struct zip_dir {
    uint64_t at, size, entries;
};

bool zip_end(peeker &p, uint64_t fsize, zip_dir *d) {
    static_assert(ZIP_END_SEARCH < (1 << 17), "the search fits the buffer below");
    uint64_t span = fsize < (uint64_t)ZIP_END_SEARCH ? fsize : (uint64_t)ZIP_END_SEARCH;
    if (span < (uint64_t)ZIP_END) return false;
    std::vector<unsigned char> buf(span);
    uint64_t base = fsize - span;
    if (!p.read(base, buf.data(), span)) return false;
    // The last end record whose comment reaches no further than the file.
    int64_t e = -1;
    for (int64_t i = (int64_t)span - ZIP_END; i >= 0; i--) {
        const unsigned char *r = buf.data() + i;
        if (le32(r) == ZIP_SIG_END &&
            (uint64_t)i + ZIP_END + le16(r + ZIP_END_COMMENT_LEN) <= span) {
            e = i;
            break;
        }
    }
    if (e < 0) return false;
    const unsigned char *r = buf.data() + e;
    d->entries = le16(r + ZIP_END_ENTRIES);
    d->size = le32(r + ZIP_END_CENTRAL_SIZE);
    d->at = le32(r + ZIP_END_CENTRAL_OFFSET);
    uint64_t end_at = base + (uint64_t)e;
    if (d->entries == ZIP_MAX16 || d->size == ZIP_MAX32 || d->at == ZIP_MAX32) {
        // The zip64 record, through the locator right before the end record.
        if (e < ZIP_LOCATOR || le32(r - ZIP_LOCATOR) != ZIP_SIG_LOCATOR) return false;
        uint64_t at64 = le64(r - ZIP_LOCATOR + ZIP_LOCATOR_OFFSET);
        unsigned char z[ZIP_END64];
        if (at64 > fsize - ZIP_END64 || !p.read(at64, z, sizeof z) || le32(z) != ZIP_SIG_END64)
            return false;
        d->entries = le64(z + ZIP_END64_ENTRIES);
        d->size = le64(z + ZIP_END64_CENTRAL_SIZE);
        d->at = le64(z + ZIP_END64_CENTRAL_OFFSET);
        end_at = at64;
    }
    if (d->size > end_at) return false;
    // Bytes in front of the zip (a self-extractor) move the directory by as much.
    if (d->at + d->size < end_at) d->at = end_at - d->size;
    return d->at + d->size == end_at;
}

int zip_peek(peeker &p, uint64_t fsize, int (*each)(void *, const lc_peek_member *), void *ctx) {
    zip_dir d;
    if (!zip_end(p, fsize, &d)) return -1;
    // The directory in pieces; an entry cut at a piece's end is read again with the next.
    constexpr size_t PIECE = 64u << 10;
    std::vector<unsigned char> buf(PIECE + ZIP_CENTRAL + 3 * 65535);
    std::vector<char> name(65536);
    uint64_t pos = 0, have_at = 0;
    size_t have = 0;
    for (uint64_t i = 0; i < d.entries; i++) {
        if (pos + ZIP_CENTRAL > d.size) return -1;
        auto ensure = [&](size_t need) {
            if (pos >= have_at && pos + need <= have_at + have) return true;
            uint64_t left = d.size - pos;
            size_t n = (size_t)(left < PIECE ? left : PIECE);
            if (n < need) n = need;
            if (n > left) return false;
            have_at = pos;
            have = n;
            return p.read(d.at + pos, buf.data(), n);
        };
        if (!ensure(ZIP_CENTRAL)) return -1;
        const unsigned char *c = buf.data() + (pos - have_at);
        if (le32(c) != ZIP_SIG_CENTRAL) return -1;
        size_t nl = le16(c + ZIP_CEN_NAME_LEN), xl = le16(c + ZIP_CEN_EXTRA_LEN),
               cl = le16(c + ZIP_CEN_COMMENT_LEN);
        size_t whole = ZIP_CENTRAL + nl + xl + cl;
        if (!ensure(whole)) return -1;
        c = buf.data() + (pos - have_at);
        uint16_t flags = le16(c + ZIP_CEN_FLAGS), method = le16(c + ZIP_CEN_METHOD);
        uint64_t size = le32(c + ZIP_CEN_SIZE);
        memcpy(name.data(), c + ZIP_CENTRAL, nl);
        name[nl] = 0;
        bool utf8 =
            valid_utf8((const unsigned char *)name.data(), nl) && !memchr(name.data(), 0, nl);
        lc_peek_member m{};
        m.dir = nl > 0 && name[nl - 1] == '/';
        while (nl > 0 && name[nl - 1] == '/') name[--nl] = 0;
        m.name = name.data();
        bool small =
            size != ZIP_MAX32 && (size <= LC_ARC_SMALL || fsize > UINT64_MAX / LC_ARC_MAX_RATIO ||
                                  size <= fsize * LC_ARC_MAX_RATIO);
        m.plain = !m.dir && !(flags & (ZIP_F_ENCRYPTED | ZIP_F_STRONG)) &&
                  (method == ZIP_M_STORED || method == ZIP_M_DEFLATE) &&
                  (small || size == ZIP_MAX32);
        m.safe = utf8 && nl > 0 && lc_arc_name_ok(m.name);
        if (each(ctx, &m)) return 1;
        pos += whole;
    }
    return 0;
}

// A 7z: the signature header says where the header is; an encoded header's first pack
// stream (the one holding it) is found from its short streams info. Only when all of that
// lies within the bound does the reader open it (which reads those bytes and no member).
int sevenz_peek(peeker &p, uint64_t fsize, int (*each)(void *, const lc_peek_member *), void *ctx) {
    unsigned char sh[SZ_START_HEADER];
    if (!p.read(0, sh, sizeof sh)) return -1;
    uint64_t off = le64(sh + SZ_NEXT_OFFSET), size = le64(sh + SZ_NEXT_SIZE);
    if (off > fsize || size > fsize || SZ_START_HEADER + off > fsize - size) return -1;
    if (size == 0 || size > p.max - p.used) return -1;
    std::vector<unsigned char> h((size_t)size);
    if (!p.read(SZ_START_HEADER + off, h.data(), h.size())) return -1;
    uint64_t packed = 0;
    if (h[0] == kEncodedHeader) {
        // kEncodedHeader kPackInfo pack_pos num_pack_streams kSize sizes...
        size_t at = 1;
        auto num = [&](uint64_t *v) {
            if (at >= h.size()) return false;
            unsigned first = h[at++], mask = 0x80;
            int extra = 0;
            while (extra < 8 && (first & mask)) extra++, mask >>= 1;
            uint64_t val = 0;
            for (int i = 0; i < extra; i++) {
                if (at >= h.size()) return false;
                val |= (uint64_t)h[at++] << (8 * i);
            }
            if (extra < 8) val |= (uint64_t)(first & (mask - 1)) << (8 * extra);
            *v = val;
            return true;
        };
        uint64_t pos = 0, count = 0, one = 0;
        if (at >= h.size() || h[at++] != kPackInfo || !num(&pos) || !num(&count) || count == 0 ||
            count > 16 || at >= h.size() || h[at++] != kSize)
            return -1;
        for (uint64_t i = 0; i < count; i++) {
            if (!num(&one) || one > fsize) return -1;
            packed += one;
        }
        if (pos > fsize || packed > fsize - SZ_START_HEADER - pos) return -1;
    } else if (h[0] != kHeader) {
        return -1;
    }
    // The reader reads the signature header and the header again, and the packed header.
    uint64_t more = SZ_START_HEADER + size + packed;
    if (more > p.max - p.used) return -1;
    p.used += more;
    p.calls += 3;
    lc_arc a{};
    char err[LC_ARC_NAME_MAX];
    if (lc_arc_open_fp(p.fp, &a, err, sizeof err) != 0) return -1;
    int r = 0;
    for (int32_t i = 0; i < a.count && r == 0; i++) {
        lc_peek_member m{a.m[i].name, a.m[i].dir, (uint8_t)(!a.m[i].dir && a.m[i].usable),
                         a.m[i].safe};
        if (each(ctx, &m)) r = 1;
    }
    lc_arc_close(&a);
    return r;
}

} // namespace

int lc_arc_peek(FILE *fp, uint64_t max, int (*each)(void *ctx, const lc_peek_member *m), void *ctx,
                uint64_t *used, uint32_t *calls) {
    peeker p{fp, max};
    int r = -1;
    int64_t fsize = lc_fsize(fp);
    unsigned char head[8];
    if (fsize > 0 && p.read(0, head, sizeof head)) {
        int kind = lc_arc_magic(head, sizeof head);
        if (kind == LC_ARC_7Z)
            r = sevenz_peek(p, (uint64_t)fsize, each, ctx);
        else
            // A zip told by its magic, or one with bytes in front: its end records decide.
            r = zip_peek(p, (uint64_t)fsize, each, ctx);
    }
    *used = p.used;
    *calls = p.calls;
    return r;
}
