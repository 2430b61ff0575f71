#include "disc_import/forms/chd.h"

#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/alloc.h"
#include "core/bytes.h"
#include "core/cores.h"
#include "core/lc_file.h"
#include "core/lzma.h"
#include "core/visible.h"
#include "disc_import/forms/chd_format.h"
#include "disc_import/iso9660.h"
#include "disc_import/messages.h"
#include "lang/say.h"

// How the data track is found (CHDs made by chdman 0.251 from a .gdi and from a .cue were
// examined frame by frame, with tracks of every length modulo 4 and pregaps inside the
// track files):
//
// A CD CHD is one run of CHD_FRAME frames (chd_format.h: a raw sector and its subcode); hunks
// hold whole frames. The tracks follow each other in track order, each padded with empty
// frames to a multiple of 4, so track n starts at CHD frame sum(roundup4(FRAMES of 1..n-1)).
// A GD-ROM CHD (metadata tag CHGD) always holds the single-density area as tracks 1 and 2
// and starts the high-density area, disc address 45000, with track 3. chdman gives the
// tracks of both areas FRAMES up to the next track's address (a .gdi's track 2 at 600 gets
// FRAMES:44400 so that track 3 is at 45000; from a .cue, the pregap after INDEX 00 of the
// next track is added to the track before it), with PAD, PREGAP and POSTGAP recorded but
// all data in FRAMES. A PGTYPE starting with "V" says that the track's PREGAP frames are
// stored at the start of its FRAMES; LBA 45000 is then that many frames in. (chdman 0.251
// wrote PREGAP:0 for every GD-ROM track it was given.)
//
// The conventions differ where the data track itself has a pregap: chdman 0.251 keeps the
// frames between INDEX 00 and INDEX 01 of a .cue's track 3 at the start of track 3 without
// saying so (PREGAP:0), so LBA 45000 lies 150 frames past where the track list puts it;
// other writers and versions count such frames differently again. So the place the track
// list gives is checked: the Primary Volume Descriptor ("CD001") must be 16 frames in. When
// it is not, the frames up to 300 either side are searched, nearest first, for a
// descriptor of type 1 whose raw sector header (when the frame has one) names LBA 45016,
// and LBA 45000 is taken to lie 16 frames before it; a track found later than its list
// says keeps as many frames past the list's end. Sectors are read from there up to the
// track's end only, as from a track file.

static const char *const T_NOTCHD = N_("This .chd file is not a CHD image.");
static const char *const T_OLD =
    N_("This CHD is of version %u, which the launcher does not read. Make a version 5 CHD of "
       "it with:\nchdman copy -i OLD.chd -o NEW.chd");
static const char *const T_NEW =
    N_("This CHD is of version %u, newer than the launcher reads (5).");
static const char *const T_CUT =
    N_("This CHD is cut short (its %s reaches past the end of the file).");
static const char *const T_BAD = N_("This CHD is damaged (its %s does not check out).");
static const char *const T_PARENT =
    N_("This CHD holds only the changes to a parent CHD. Make a complete one with:\nchdman copy "
       "-i CHILD.chd -ip PARENT.chd -o FULL.chd");
static const char *const T_NOTCD = N_("This CHD does not hold a CD or GD-ROM image.");
static const char *const T_CD =
    N_("This CHD holds a CD, not a GD-ROM. Make the CHD from the .gdi of Quorvantel 2, or from "
       "its .cue with the REM HIGH-DENSITY AREA line.");
static const char *const T_NOMETA =
    N_("This CHD has no track list (it was not made by chdman createcd).");
static const char *const T_NODATA =
    N_("This GD-ROM CHD has no data track at disc address 45000 (track 3).");
static const char *const T_TYPE =
    N_("The data track of this CHD holds sectors of type %s, which the launcher does not read.");
static const char *const T_CODEC =
    N_("This CHD's data track is compressed with the codec \"%s\", which the launcher does not "
       "read. Recompress it with:\nchdman copy -i IN.chd -o OUT.chd -c cdlz,cdzl");

static const uint32_t MAX_HUNK = 1 << 20;  // chdman's own limit
static const uint32_t MAX_HUNKS = 1 << 20; // a GD-ROM is 1.35 GB: over 500000 one-frame hunks
static const int SLOTS = 4;
static const int SEARCH = 300;
static const uint64_t NOT_YET = UINT64_MAX;

// The two kinds of hunk of the uncompressed map, beside the compressed map's (chd_comp):
// numbers of the reader's own, past those the file uses.
enum { K_RAW = 20, K_ZERO = 21 };

struct slot {
    int64_t hunk; // -1 when empty
    uint64_t used;
    unsigned char *data;
};

// What decompressing a hunk needs of its own, so that each worker has one: the buffer of
// the sectors and subcodes, the inflate stream, the sectors whose parity it made again.
struct dec {
    unsigned char *work;
    z_stream z;
    bool zok;
    uint64_t rebuilt;
};

struct chd_pool;

struct lc_chd {
    FILE *fp;
    uint64_t fsize;
    uint32_t hunkbytes, hunks, fph; // frames per hunk
    uint32_t codec[CHD_NCODECS];
    bool packed;                // the map is the compressed one, unpacked (CHD_MAP_ENTRY)
    unsigned char *map;         // one entry per hunk
    uint64_t track_at, at, end; // frames: track 3, LBA 45000, after the track's last
    uint64_t frames;            // in the whole CHD
    int32_t dataoff, pregap, vpregap, moved;
    uint64_t rebuilt, loads, ahead;
    uint64_t held, blank; // lc_chd_held and lc_chd_blank once counted, NOT_YET before
    slot slots[SLOTS];
    uint64_t tick;
    unsigned char *in;
    dec d;
    chd_pool *pool;         // workers decoding the hunks ahead of the reader, once it reads on
    uint32_t last, inturn;  // the hunk loaded last, and how many were loaded in turn
    bool alone;             // no workers: one core, or their memory short
    char why[300];          // the codec's name when the last read failed for it
    mutable char text[512]; // lc_chd_why's text
    bool damaged;           // the last hunk loaded failed its CRC
    uint32_t bad;           // lc_chd_bad
};

// The four letters of a codec tag as a text shows them (lc_visible), into `out`
// (CHD_TAG_SHOWN bytes: every byte may need an escape of four).
static void tag_text(uint32_t t, char *out) {
    char raw[4];
    for (int i = 0; i < 4; i++) raw[i] = (char)(t >> (24 - 8 * i));
    lc_visible(raw, sizeof raw, out, CHD_TAG_SHOWN);
}

int is_chd(const char *path) {
    return lc_ends_with(path, ".chd");
}

// ---------------------------------------------------------------------------------------
// Checks

// CRC-16/CCITT (polynomial 0x1021, start 0xFFFF), over the map and over every hunk.
static uint16_t crc16(const unsigned char *p, size_t n) {
    struct table {
        uint16_t t[256];
        table() {
            for (int i = 0; i < 256; i++) {
                uint16_t c = (uint16_t)(i << 8);
                for (int k = 0; k < 8; k++) c = (uint16_t)(c & 0x8000 ? c << 1 ^ 0x1021 : c << 1);
                t[i] = c;
            }
        }
    };
    static const table tab;
    uint16_t c = 0xFFFF;
    for (size_t i = 0; i < n; i++) c = (uint16_t)(c << 8 ^ tab.t[(c >> 8 ^ p[i]) & 0xff]);
    return c;
}

// 1 when the CRC-16 of the `n` bytes at `p` is `want`. The fuzz build lets every CRC pass
// without computing it, so that mutated maps and hunks reach the decoders at no cost.
static bool crc_is(const unsigned char *p, size_t n, uint16_t want) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    (void)p;
    (void)n;
    (void)want;
    (void)crc16;
    return true;
#else
    return crc16(p, n) == want;
#endif
}

// The CD codecs store a sector whose P and Q parity checked out without its sync pattern
// and parity; they are made again here because the hunk's CRC covers them. Parity is
// Reed-Solomon over GF(2^8) (x^8+x^4+x^3+x^2+1) on the 2340 bytes after the sync, read as
// two planes of 16-bit words: P over 86 columns of 24 bytes, Q over 52 diagonals of 43.
// For a vector v[0..k-1] with parity p0, p1 after it, the sum of all bytes and the sum
// weighted by a^(k+1-i) are both zero: with A = sum v[i] and B = sum a^(k+1-i) v[i],
// p0 = (A + B) / (1 + a) and p1 = A + p0.
struct gf {
    unsigned char x2[256], d3[256]; // times a, and divided by (1 + a)
    gf() {
        for (int i = 0; i < 256; i++) {
            int j = (i << 1) ^ (i & 0x80 ? 0x11D : 0);
            x2[i] = (unsigned char)j;
            d3[i ^ j] = (unsigned char)i;
        }
    }
};

static void parity(unsigned char *s, int vectors, int len, int first_step, int step, int size,
                   unsigned char *out) {
    static const gf g;
    for (int v = 0; v < vectors; v++) {
        int at = (v >> 1) * first_step + (v & 1);
        unsigned a = 0, h = 0;
        for (int i = 0; i < len; i++) {
            unsigned b = s[at];
            a ^= b;
            h = g.x2[h ^ b];
            at += step;
            if (at >= size) at -= size;
        }
        unsigned p0 = g.d3[a ^ g.x2[h]];
        out[v] = (unsigned char)p0;
        out[v + vectors] = (unsigned char)(p0 ^ a);
    }
}

static void rebuild_sector(unsigned char *sec) {
    memcpy(sec, RAW_SYNC, sizeof RAW_SYNC);
    parity(sec + RAW_ADDRESS, 86, 24, 2, 86, 86 * 24, sec + RAW_MODE1_P);
    parity(sec + RAW_ADDRESS, 52, 43, 86, 88, 52 * 43, sec + RAW_MODE1_Q);
}

// ---------------------------------------------------------------------------------------
// The compressed map (chd_format.h): a Huffman code for each hunk's kind (with run
// lengths), then per hunk its length, offset or reference and CRC, as bit fields; unpacked
// into entries of CHD_MAP_ENTRY bytes, which must match the CRC-16 in the map's header.

struct bits {
    const unsigned char *p;
    uint64_t n, pos; // in bits; past the end reads zeros
    uint32_t read(int k) {
        uint32_t v = 0;
        for (int i = 0; i < k; i++, pos++) {
            uint64_t byte = pos >> 3;
            v = v << 1 | (byte < n / 8 ? (p[byte] >> (7 - (pos & 7))) & 1 : 0);
        }
        return v;
    }
    uint64_t read_wide(int k) { return k > 32 ? (uint64_t)read(k - 32) << 32 | read(32) : read(k); }
    bool over() const { return pos > n; }
};

// The code of the CHD_COMP_KINDS kinds, each at most CHD_COMP_CODE_MAX bits long, read as
// run-length coded lengths and turned into a lookup of that many bits (symbol << 5 |
// length; 0xFFFF where no code lies).
static_assert(1 << CHD_COMP_CODE_MAX == 256, "the lookup takes 8 bits at a time");
static int read_tree(bits *b, uint16_t look[256]) {
    unsigned len[CHD_COMP_KINDS];
    int cur = 0;
    while (cur < CHD_COMP_KINDS) {
        unsigned v = b->read(4);
        if (v != 1) {
            len[cur++] = v;
            continue;
        }
        v = b->read(4);
        if (v == 1) {
            len[cur++] = 1;
            continue;
        }
        unsigned rep = b->read(4) + 3;
        if (cur + rep > CHD_COMP_KINDS) return -1;
        while (rep--) len[cur++] = v;
    }
    uint32_t start[33] = {0};
    for (int i = 0; i < CHD_COMP_KINDS; i++) {
        if (len[i] > CHD_COMP_CODE_MAX) return -1;
        start[len[i]]++;
    }
    // Canonical codes, the longest first from 0.
    uint32_t next = 0;
    for (int l = 32; l > 0; l--) {
        uint32_t here = next, n = start[l];
        next = (here + n) >> 1;
        if (l != 1 && next * 2 != here + n) return -1;
        start[l] = here;
    }
    for (int i = 0; i < 256; i++) look[i] = 0xFFFF;
    for (int i = 0; i < CHD_COMP_KINDS; i++) {
        if (!len[i]) continue;
        uint32_t code = start[len[i]]++, shift = CHD_COMP_CODE_MAX - len[i];
        uint32_t lo = code << shift, hi = ((code + 1) << shift) - 1;
        if (hi > 255) return -1;
        for (uint32_t k = lo; k <= hi; k++) {
            if (look[k] != 0xFFFF) return -1;
            look[k] = (uint16_t)(i << 5 | len[i]);
        }
    }
    return b->over() ? -1 : 0;
}

static int symbol(bits *b, const uint16_t look[256]) {
    uint64_t at = b->pos;
    uint16_t e = look[b->read(CHD_COMP_CODE_MAX)];
    if (e == 0xFFFF) return -1;
    b->pos = at + (e & 31);
    return e >> 5;
}

static int read_map(lc_chd *c, const unsigned char *head, const unsigned char *data, uint32_t n) {
    uint64_t cur = be_n(head + CHD_MAP_START, 6);
    uint16_t want = (uint16_t)be_n(head + CHD_MAP_CRC, 2);
    int lenbits = head[CHD_MAP_LENGTH_BITS], selfbits = head[CHD_MAP_SELF_BITS],
        parentbits = head[CHD_MAP_PARENT_BITS];
    if (lenbits > 24 || selfbits > 32 || parentbits > 48) return -1;
    bits b{data, (uint64_t)n * 8, 0};
    uint16_t look[256];
    if (read_tree(&b, look) != 0) return -1;
    unsigned char *m = c->map;
    int last = 0, rep = 0;
    for (uint32_t h = 0; h < c->hunks; h++) {
        if (rep > 0) {
            m[(size_t)h * CHD_MAP_ENTRY + CHD_ENTRY_KIND] = (unsigned char)last;
            rep--;
            continue;
        }
        int v = symbol(&b, look);
        if (v == CHD_COMP_RLE_SMALL || v == CHD_COMP_RLE_LARGE) {
            const bool large = v == CHD_COMP_RLE_LARGE;
            int x = symbol(&b, look), y = large ? symbol(&b, look) : 0;
            if (x < 0 || y < 0) return -1;
            rep = large ? 2 + 16 + (x << 4) + y : 2 + x;
            v = last;
        }
        if (v < 0) return -1;
        m[(size_t)h * CHD_MAP_ENTRY + CHD_ENTRY_KIND] = (unsigned char)(last = v);
    }
    uint64_t last_self = 0, last_parent = 0;
    uint32_t units = c->hunkbytes / CHD_FRAME;
    for (uint32_t h = 0; h < c->hunks; h++) {
        unsigned char *e = m + (size_t)h * CHD_MAP_ENTRY;
        uint64_t off = cur, len = 0, crc = 0;
        switch (e[CHD_ENTRY_KIND]) {
        case CHD_COMP_CODEC_0:
        case CHD_COMP_CODEC_0 + 1:
        case CHD_COMP_CODEC_0 + 2:
        case CHD_COMP_CODEC_3:
            len = b.read(lenbits);
            cur += len;
            crc = b.read(16);
            break;
        case CHD_COMP_NONE:
            len = c->hunkbytes;
            cur += len;
            crc = b.read(16);
            break;
        case CHD_COMP_SELF:
            last_self = off = b.read(selfbits);
            break;
        case CHD_COMP_PARENT:
            last_parent = off = b.read_wide(parentbits);
            break;
        case CHD_COMP_SELF_1:
            last_self++;
            [[fallthrough]];
        case CHD_COMP_SELF_0:
            e[CHD_ENTRY_KIND] = CHD_COMP_SELF;
            off = last_self;
            break;
        case CHD_COMP_PARENT_SELF:
            e[CHD_ENTRY_KIND] = CHD_COMP_PARENT;
            last_parent = off = (uint64_t)h * units;
            break;
        case CHD_COMP_PARENT_1:
            last_parent += units;
            [[fallthrough]];
        case CHD_COMP_PARENT_0:
            e[CHD_ENTRY_KIND] = CHD_COMP_PARENT;
            off = last_parent;
            break;
        default:
            return -1;
        }
        put_be_n(e + CHD_ENTRY_LENGTH, len, 3);
        put_be_n(e + CHD_ENTRY_OFFSET, off, 6);
        put_be_n(e + CHD_ENTRY_CRC, crc, 2);
    }
    if (b.over()) return -1;
    return crc_is(m, (size_t)c->hunks * CHD_MAP_ENTRY, want) ? 0 : -1;
}

struct entry {
    int kind;
    uint32_t len;
    uint64_t off;
    uint16_t crc;
};

static entry map_entry(const lc_chd *c, uint32_t h) {
    if (!c->packed) {
        uint64_t at = be32(c->map + (size_t)h * CHD_MAP_RAW_ENTRY) * (uint64_t)c->hunkbytes;
        return entry{at ? K_RAW : K_ZERO, c->hunkbytes, at, 0};
    }
    const unsigned char *e = c->map + (size_t)h * CHD_MAP_ENTRY;
    return entry{e[CHD_ENTRY_KIND], (uint32_t)be_n(e + CHD_ENTRY_LENGTH, 3),
                 be_n(e + CHD_ENTRY_OFFSET, 6), (uint16_t)be_n(e + CHD_ENTRY_CRC, 2)};
}

// ---------------------------------------------------------------------------------------
// Hunks

static int file_read(lc_chd *c, uint64_t off, void *buf, size_t n) {
    if (off > c->fsize || n > c->fsize - off) return -1;
    if (lc_seek(c->fp, (int64_t)off) != 0) return -1;
    return fread(buf, 1, n, c->fp) == n ? 0 : -1;
}

// Raw deflate (no zlib header), as the CHD codecs write it, into exactly `outlen` bytes.
// `spare`: the stream is a worker's, which the reader can do without, so memory refused
// for its start is no failure; its window, allocated by its first inflate, is counted as
// every allocation.
static int zstart(dec *d, bool spare = false) {
    if (d->zok) return 0;
    memset(&d->z, 0, sizeof d->z);
    d->z.zalloc = spare ? lc_zalloc_spare : lc_zalloc;
    d->z.zfree = lc_zfree;
    if (inflateInit2(&d->z, -MAX_WBITS) != Z_OK) return -1;
    d->z.zalloc = lc_zalloc;
    d->zok = true;
    return 0;
}

static int inflate_to(dec *d, const unsigned char *in, uint32_t len, unsigned char *out,
                      uint32_t outlen) {
    if (!d->zok) {
        if (zstart(d) != 0) return -1;
    } else if (inflateReset(&d->z) != Z_OK) {
        return -1;
    }
    d->z.next_in = const_cast<unsigned char *>(in);
    d->z.avail_in = len;
    d->z.next_out = out;
    d->z.avail_out = outlen;
    int r = inflate(&d->z, Z_FINISH);
    return r == Z_STREAM_END && d->z.total_out == outlen ? 0 : -1;
}

// The CHD LZMA codecs write a raw stream without its properties. They are those of the
// LZMA SDK's encoder at level 9 told the size of the data: lc 3, lp 0, pb 2, and the
// dictionary 64 MiB cut down to the first 2 << i or 3 << i (i from 11) that holds `size`
// (the sector data of a hunk for cdlz, the whole hunk for lzma).
static int lzma_to(const unsigned char *in, uint32_t len, unsigned char *out, uint32_t outlen) {
    uint32_t dict = 1u << 26;
    for (int i = 11; i <= 30; i++) {
        if (outlen <= (2u << i)) {
            dict = 2u << i;
            break;
        }
        if (outlen <= (3u << i)) {
            dict = 3u << i;
            break;
        }
    }
    unsigned char props[LC_LZMA_PROPS];
    props[0] = lc_lzma_props_byte(3, 0, 2);
    put_le32(props + 1, dict);
    return lc_lzma_raw(props, in, len, out, outlen) == 0 ? 0 : -1;
}

// A hunk of the CD codecs (chd_format.h): the bitmap of the frames stored without sync and
// parity, the length of the compressed sectors, the sectors of every frame compressed as one
// block, then the subcode of every frame deflated.
static int cd_hunk(const lc_chd *c, dec *d, const unsigned char *in, uint32_t len,
                   unsigned char *out, bool lzma) {
    uint32_t frames = c->fph, lenbytes = c->hunkbytes < CHD_CD_WIDE ? 2 : 3;
    uint32_t eccbytes = (frames + 7) / 8, head = eccbytes + lenbytes;
    if (len < head) return -1;
    uint32_t base = (uint32_t)be_n(in + eccbytes, (int)lenbytes);
    if (base > len - head) return -1;
    uint32_t blen = frames * CHD_SECTOR;
    unsigned char *w = d->work;
    if (lzma ? lzma_to(in + head, base, w, blen) : inflate_to(d, in + head, base, w, blen))
        return -1;
    if (inflate_to(d, in + head + base, len - head - base, w + blen, frames * CHD_SUBCODE) != 0)
        return -1;
    for (uint32_t f = 0; f < frames; f++) {
        unsigned char *s = out + (size_t)f * CHD_FRAME;
        memcpy(s, w + (size_t)f * CHD_SECTOR, CHD_SECTOR);
        memcpy(s + CHD_SECTOR, w + blen + (size_t)f * CHD_SUBCODE, CHD_SUBCODE);
        if (in[f / 8] >> (f % 8) & 1) {
            rebuild_sector(s);
            d->rebuilt++;
        }
    }
    return 0;
}

// 0 when the hunk's bytes match the CRC its map entry records; -1, noted as damage, if not.
static int checked(const lc_chd *c, const unsigned char *out, const entry &e, bool *damaged) {
    if (crc_is(out, c->hunkbytes, e.crc)) return 0;
    *damaged = true;
    return -1;
}

static bool is_codec(const entry &e) {
    return e.kind >= CHD_COMP_CODEC_0 && e.kind <= CHD_COMP_CODEC_3;
}

// Decompresses and checks a hunk of a codec (`is_codec`) from its stored bytes `in` into
// `out`, with the decoder `d`: on the reader's thread or on a worker's. -1 on any fault, with
// *damaged set when the stored bytes are at fault and the text in `why` for a codec that is
// not read.
static int decode(const lc_chd *c, dec *d, const entry &e, const unsigned char *in,
                  unsigned char *out, char *why, size_t whycap, bool *damaged) {
    uint32_t t = c->codec[e.kind - CHD_COMP_CODEC_0];
    bool ok_codec =
        t == CHD_CODEC_CDZL || t == CHD_CODEC_ZLIB || t == CHD_CODEC_CDLZ || t == CHD_CODEC_LZMA;
    if (!ok_codec) {
        char name[CHD_TAG_SHOWN];
        tag_text(t, name);
        snprintf(why, whycap, "%s", name);
        return -1;
    }
    int r;
    if (t == CHD_CODEC_CDZL || t == CHD_CODEC_CDLZ)
        r = cd_hunk(c, d, in, e.len, out, t == CHD_CODEC_CDLZ);
    else if (t == CHD_CODEC_LZMA)
        r = lzma_to(in, e.len, out, c->hunkbytes);
    else
        r = inflate_to(d, in, e.len, out, c->hunkbytes);
    // Stored bytes that do not decompress are as damaged as ones that fail the CRC.
    if (r != 0) {
        *damaged = true;
        return -1;
    }
    return checked(c, out, e, damaged);
}

// Decompresses the hunk whose map entry is `e` (not a reference) into `out`. -1 on any
// fault; a codec that is not read also leaves its text in `why`.
static int load(lc_chd *c, const entry &e, unsigned char *out) {
    switch (e.kind) {
    case K_ZERO:
        memset(out, 0, c->hunkbytes);
        return 0;
    case K_RAW:
        return file_read(c, e.off, out, c->hunkbytes);
    case CHD_COMP_NONE:
        if (file_read(c, e.off, out, c->hunkbytes) != 0) return -1;
        return checked(c, out, e, &c->damaged);
    default:
        if (!is_codec(e)) return -1;
        break;
    }
    if (e.len > c->hunkbytes || file_read(c, e.off, c->in, e.len) != 0) return -1;
    const int r = decode(c, &c->d, e, c->in, out, c->why, sizeof c->why, &c->damaged);
    c->rebuilt += c->d.rebuilt;
    c->d.rebuilt = 0;
    return r;
}

// ---------------------------------------------------------------------------------------
// Hunks ahead of the reader. Once the reader has loaded a few hunks in turn, workers (as
// many as the cores, at most CHD_WORKERS, below the window's priority) decompress and check
// the compressed hunks that follow, within a window of CHD_AHEAD_BYTES; the reader takes
// each in its turn, so the first damage met is the first in disc order, as on one thread.
// The reader reads their stored bytes from the file and makes every allocation; a worker's
// decoder that could not have its memory is told to the reader's thread (lc_alloc).
// Hunks that refer to others, blank, raw and uncompressed ones stay with the reader, whose
// cache keeps one decompression per copied hunk.
constexpr int CHD_WORKERS = 8;
constexpr uint64_t CHD_AHEAD_BYTES = 32u << 20;
constexpr int CHD_AHEAD_MAX = 256; // hunks in the window
constexpr uint32_t CHD_INTURN = 4; // hunks loaded in turn before the workers start

enum : int { A_WAIT, A_TAKEN, A_DONE };

struct ahead {
    uint32_t h;
    entry e;
    unsigned char *in, *out;
    int state, rc;
    bool damaged, nomem;
    uint64_t rebuilt;
    char why[300];
};

struct chd_pool {
    std::mutex mu;
    std::condition_variable work, done;
    ahead *ring;
    unsigned char *ins, *outs; // the window's buffers, one block each
    int nslots, head, count, nthreads;
    bool quit;
    uint32_t next; // the next hunk to look at for the window
    std::thread th[CHD_WORKERS];
    dec d[CHD_WORKERS];
    std::atomic<uint64_t> nomem; // workers' failed allocations not yet told to the reader
};

static void worker(const lc_chd *c, chd_pool *p, int w) {
    lc_thread_below();
    std::unique_lock<std::mutex> lk(p->mu);
    for (;;) {
        ahead *a = nullptr;
        for (int k = 0; k < p->count && !a; k++) {
            ahead *x = &p->ring[(p->head + k) % p->nslots];
            if (x->state == A_WAIT) a = x;
        }
        if (p->quit) return;
        if (!a) {
            p->work.wait(lk);
            continue;
        }
        a->state = A_TAKEN;
        lk.unlock();
        const uint64_t f0 = lc_alloc_failures();
        bool damaged = false;
        a->why[0] = 0;
        int rc = decode(c, &p->d[w], a->e, a->in, a->out, a->why, sizeof a->why, &damaged);
        const uint64_t failed = lc_alloc_failures() - f0;
        if (failed) p->nomem.fetch_add(failed);
        lk.lock();
        a->rc = rc;
        a->damaged = failed ? false : damaged;
        a->nomem = failed != 0;
        a->rebuilt = p->d[w].rebuilt;
        p->d[w].rebuilt = 0;
        a->state = A_DONE;
        p->done.notify_all();
    }
}

// Tells this thread's allocation count of the failures the workers met.
static void tell_nomem(chd_pool *p) {
    for (uint64_t n = p->nomem.exchange(0); n > 0; n--) lc_alloc_fail_noted();
}

static void pool_stop(lc_chd *c) {
    chd_pool *p = c->pool;
    if (!p) return;
    {
        std::lock_guard<std::mutex> g(p->mu);
        p->quit = true;
        p->work.notify_all();
    }
    for (int w = 0; w < p->nthreads; w++)
        if (p->th[w].joinable()) p->th[w].join();
    tell_nomem(p);
    free(p->ins);
    free(p->outs);
    free(p->ring);
    for (int w = 0; w < CHD_WORKERS; w++) {
        if (p->d[w].zok) inflateEnd(&p->d[w].z);
        free(p->d[w].work);
    }
    p->~chd_pool();
    free(p);
    c->pool = nullptr;
}

// What a worker's inflate stream holds at most: its state and its 32 KiB window.
constexpr uint64_t CHD_ZSTREAM = 64u << 10;

// Starts the workers: as many as the cores and the system's available memory hold (the
// window's buffers and each worker's work buffer and stream). On one core, when the memory
// is short or cannot be had, or when the system gives no thread, the reader goes on alone,
// as on one core: the same bytes, never a failure.
static void pool_start(lc_chd *c, uint32_t from) {
    c->alone = true; // asked once
    int n = lc_cores();
    if (n > CHD_WORKERS) n = CHD_WORKERS;
    uint64_t slots = CHD_AHEAD_BYTES / (2 * (uint64_t)c->hunkbytes);
    if (slots > CHD_AHEAD_MAX) slots = CHD_AHEAD_MAX;
    if (slots < (uint64_t)n * 2) slots = (uint64_t)n * 2;
    const uint64_t window = slots * (2 * (uint64_t)c->hunkbytes + sizeof(ahead));
    const uint64_t per = c->hunkbytes + CHD_ZSTREAM, avail = lc_mem_avail();
    const uint64_t room = avail > LC_MEM_KEEP + window ? avail - LC_MEM_KEEP - window : 0;
    if (room / per < (uint64_t)n) n = (int)(room / per);
    if (n < 2) return;
    void *mem = lc_malloc_spare(sizeof(chd_pool));
    if (!mem) return;
    chd_pool *p = new (mem) chd_pool();
    c->pool = p;
    p->nslots = (int)slots;
    p->next = from;
    p->ring = (ahead *)lc_malloc_spare((size_t)slots * sizeof(ahead));
    bool ok = p->ring != nullptr;
    if (ok) memset((void *)p->ring, 0, (size_t)slots * sizeof(ahead));
    if (ok) {
        p->ins = (unsigned char *)lc_malloc_spare((size_t)slots * c->hunkbytes);
        p->outs = (unsigned char *)lc_malloc_spare((size_t)slots * c->hunkbytes);
        ok = p->ins && p->outs;
    }
    for (int k = 0; ok && k < p->nslots; k++) {
        p->ring[k].in = p->ins + (size_t)k * c->hunkbytes;
        p->ring[k].out = p->outs + (size_t)k * c->hunkbytes;
    }
    for (int w = 0; ok && w < n; w++) {
        p->d[w].work = (unsigned char *)lc_malloc_spare(c->hunkbytes);
        ok = p->d[w].work && zstart(&p->d[w], true) == 0;
    }
    if (ok) {
        try {
            for (int w = 0; w < n; w++) {
                p->th[w] = std::thread(worker, c, p, w);
                p->nthreads = w + 1;
            }
        } catch (...) {
            ok = p->nthreads > 0;
        }
    }
    if (!ok) {
        pool_stop(c);
        return;
    }
    c->alone = false;
}

// Fills the window with the compressed hunks from p->next on, up to the track's end. A
// hunk whose stored bytes cannot be read is left to the reader, which meets the failure
// in its turn.
static void pool_fill(lc_chd *c) {
    chd_pool *p = c->pool;
    const uint64_t last = (c->end + c->fph - 1) / c->fph;
    const uint32_t end = last < c->hunks ? (uint32_t)last : c->hunks;
    while (p->count < p->nslots && p->next < end) {
        const uint32_t h = p->next++;
        const entry e = map_entry(c, h);
        if (!is_codec(e) || e.len > c->hunkbytes) continue;
        ahead *a = &p->ring[(p->head + p->count) % p->nslots];
        if (file_read(c, e.off, a->in, e.len) != 0) continue;
        std::lock_guard<std::mutex> g(p->mu);
        a->h = h;
        a->e = e;
        a->state = A_WAIT;
        p->count++;
        p->work.notify_one();
    }
}

// Hunk `h` (a compressed one) from the window copied into `*out`:
// 1 when it was there and checked, -1 when it was there and failed (c->damaged and c->why
// as a load would leave them), 0 when it is not in the window.
static int pool_take(lc_chd *c, uint32_t h, unsigned char **out) {
    chd_pool *p = c->pool;
    // Hunks before `h` are not wanted any more; a jump past the window starts it over there.
    while (p->count > 0) {
        ahead *a = &p->ring[p->head];
        if (a->h >= h) break;
        std::unique_lock<std::mutex> lk(p->mu);
        while (a->state == A_TAKEN) p->done.wait(lk);
        p->head = (p->head + 1) % p->nslots;
        p->count--;
    }
    if (p->count == 0 && (h >= p->next || h + CHD_AHEAD_MAX < p->next)) p->next = h;
    pool_fill(c);
    if (p->count == 0 || p->ring[p->head].h != h) return 0;
    ahead *a = &p->ring[p->head];
    {
        std::unique_lock<std::mutex> lk(p->mu);
        while (a->state != A_DONE) p->done.wait(lk);
    }
    tell_nomem(p);
    c->rebuilt += a->rebuilt;
    c->ahead++;
    int r = 1;
    if (a->rc != 0) {
        c->damaged = a->damaged;
        if (a->why[0]) snprintf(c->why, sizeof c->why, "%s", a->why);
        r = -1;
    } else {
        memcpy(*out, a->out, c->hunkbytes);
    }
    {
        std::lock_guard<std::mutex> g(p->mu);
        p->head = (p->head + 1) % p->nslots;
        p->count--;
    }
    pool_fill(c);
    return r;
}

// Hunk `h` decompressed, from the cache when it is there; null on a fault. References to
// other hunks are followed (a few steps at most), and the cache holds the hunk referred
// to, so every copy of a hunk costs one decompression.
static const unsigned char *hunk(lc_chd *c, uint32_t h) {
    entry e = map_entry(c, h);
    for (int step = 0; e.kind == CHD_COMP_SELF; step++) {
        if (step == 8 || e.off >= c->hunks) return nullptr;
        h = (uint32_t)e.off;
        e = map_entry(c, h);
    }
    slot *use = &c->slots[0];
    for (slot &s : c->slots) {
        if (s.hunk == (int64_t)h) {
            s.used = ++c->tick;
            return s.data;
        }
        if (s.used < use->used) use = &s;
    }
    use->hunk = -1;
    use->used = 0;
    c->loads++;
    c->damaged = false;
    const uint64_t nomem = lc_alloc_failures();
    // Hunks loaded in turn: from here on the workers decode ahead.
    c->inturn = c->loads > 1 && h == c->last + 1 ? c->inturn + 1 : 0;
    c->last = h;
    if (!c->pool && !c->alone && c->inturn >= CHD_INTURN && is_codec(e)) pool_start(c, h);
    const int took = c->pool && is_codec(e) ? pool_take(c, h, &use->data) : 0;
    if (took < 0 || (took == 0 && load(c, e, use->data) != 0)) {
        // A decoder that could not have its memory says nothing of the stored bytes.
        if (lc_alloc_failures() != nomem) c->damaged = false;
        return nullptr;
    }
    use->hunk = h;
    use->used = ++c->tick;
    return use->data;
}

// The user data of CHD frame `f`; null on a fault.
static const unsigned char *frame_data(lc_chd *c, uint64_t f) {
    const unsigned char *d = hunk(c, (uint32_t)(f / c->fph));
    return d ? d + (size_t)(f % c->fph) * CHD_FRAME + c->dataoff : nullptr;
}

lc_read_ret lc_chd_read(lc_chd *c, uint32_t lba, uint32_t n, unsigned char *buf) {
    c->why[0] = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint64_t l = (uint64_t)lba + i;
        if (l < GD_DATA_LBA) return LC_READ_FAIL;
        uint64_t f = c->at + (l - GD_DATA_LBA);
        if (f >= c->end) return LC_READ_FAIL;
        const unsigned char *d = frame_data(c, f);
        if (!d && c->damaged) {
            // Told by the hunk's first sector of the track.
            uint64_t h0 = f - f % c->fph;
            c->bad = GD_DATA_LBA + (uint32_t)(h0 > c->at ? h0 - c->at : 0);
            return LC_DAMAGED;
        }
        if (!d) return LC_READ_FAIL;
        memcpy(buf + (size_t)i * ISO_SECTOR, d, ISO_SECTOR);
    }
    return LC_READ_OK;
}

const char *lc_chd_why(const lc_chd *c) {
    // The text is made here, on the caller's thread, from the codec's name that a hunk
    // worker may have noted: the caller passes it on, and its translations go with it.
    if (!c->why[0]) return nullptr;
    say(c->text, sizeof c->text, T_CODEC, c->why);
    return c->text;
}

uint32_t lc_chd_bad(const lc_chd *c) {
    return c->bad;
}

uint32_t lc_chd_secs(const lc_chd *c) {
    return (uint32_t)(c->end - c->at);
}

void lc_chd_facts(const lc_chd *c, lc_chd_info *info) {
    *info = lc_chd_info{};
    info->hunkbytes = c->hunkbytes;
    info->hunks = c->hunks;
    for (int i = 0; i < 4; i++)
        if (c->codec[i]) tag_text(c->codec[i], info->codecs[i]);
    info->track_at = c->track_at;
    info->lba0_at = c->at;
    info->pregap = c->pregap;
    info->pregap_data = c->vpregap;
    info->moved = c->moved;
    info->rebuilt = c->rebuilt;
    info->loads = c->loads;
    info->ahead = c->ahead;
}

int lc_chd_hunk_place(const lc_chd *c, uint32_t lba, uint64_t *off, uint32_t *len) {
    if (lba < GD_DATA_LBA || c->at + (lba - GD_DATA_LBA) >= c->end) return -1;
    uint32_t h = (uint32_t)((c->at + (lba - GD_DATA_LBA)) / c->fph);
    entry e = map_entry(c, h);
    for (int step = 0; e.kind == CHD_COMP_SELF && step < 8 && e.off < c->hunks; step++)
        e = map_entry(c, (uint32_t)e.off);
    if (e.kind == CHD_COMP_SELF || e.kind == CHD_COMP_PARENT || e.kind == K_ZERO) return -1;
    *off = e.off;
    *len = e.len;
    return 0;
}

// ---------------------------------------------------------------------------------------
// What the file really holds. The map may give a small file a long track of hunks that
// refer to one stored hunk (or, in the uncompressed map, name its place again). chdman
// refers to an earlier hunk only for a hunk of the same bytes, runs of blank sectors above
// all; so a track's bytes count once for each stored hunk, and a repeat counts only when
// it is blank, as a real disc's padding is. Stored hunks never share bytes: the compressed
// map places each right after the one before, the uncompressed one at whole hunks. The
// bounds on what a walk lists and a job writes are taken from these counts.

struct place {
    uint64_t off; // of the stored bytes in the file
    uint32_t h;   // the hunk of the map that stores them
};

static int by_place(const void *a, const void *b) {
    const place *x = (const place *)a, *y = (const place *)b;
    return x->off < y->off ? -1 : x->off > y->off;
}

// What a hunk of the map comes to, behind its references.
enum resolved { STORED, BLANK, NOWHERE };

// The stored hunk whose bytes hunk `h` of the map gives (references followed): STORED with
// it and its place in `*out`; BLANK for a hunk that the map makes blank; NOWHERE for a
// reference that leads nowhere.
static resolved resolve(const lc_chd *c, uint32_t h, place *out) {
    entry e = map_entry(c, h);
    for (int step = 0; e.kind == CHD_COMP_SELF; step++) {
        if (step == 8 || e.off >= c->hunks) return NOWHERE;
        h = (uint32_t)e.off;
        e = map_entry(c, h);
    }
    if (e.kind == K_ZERO) return BLANK;
    if (e.kind == CHD_COMP_PARENT) return NOWHERE;
    *out = place{e.off, h};
    return STORED;
}

// The stored hunks behind the track's hunks, sorted by place, in a block the caller frees;
// `*blank` counts the track's hunks that the map makes blank. Null out of memory.
static place *track_places(const lc_chd *c, uint32_t *n, uint64_t *blank) {
    uint32_t first = (uint32_t)(c->at / c->fph), last = (uint32_t)((c->end - 1) / c->fph);
    place *p = (place *)lc_malloc(((size_t)last - first + 1) * sizeof(place));
    if (!p) return nullptr;
    *n = 0;
    *blank = 0;
    for (uint32_t h = first; h <= last; h++) {
        resolved r = resolve(c, h, &p[*n]);
        if (r == STORED) ++*n;
        if (r == BLANK) ++*blank;
    }
    qsort(p, *n, sizeof *p, by_place);
    return p;
}

// The stored hunks behind the track's hunks, held while it lives (track_places).
struct track_hunks {
    uint32_t n = 0; // (before `p`: members start in this order)
    uint64_t blank = 0;
    place *p;
    explicit track_hunks(const lc_chd *c) : p(track_places(c, &n, &blank)) {}
    ~track_hunks() { free(p); }
};

// Bytes of user data in `hunks` hunks, at most the track's.
static uint64_t track_bytes(const lc_chd *c, uint64_t hunks) {
    uint64_t b = hunks * c->fph * ISO_SECTOR, all = (c->end - c->at) * ISO_SECTOR;
    return b < all ? b : all;
}

uint64_t lc_chd_held(lc_chd *c) {
    if (c->held != NOT_YET) return c->held;
    track_hunks t(c);
    if (!t.p) return 0;
    uint64_t distinct = 0;
    for (uint32_t i = 0; i < t.n; i++)
        if (i == 0 || t.p[i].off != t.p[i - 1].off) distinct++;
    return c->held = track_bytes(c, distinct);
}

// 1 when every sector of the hunk `h` has user data of zeros.
static int is_blank(lc_chd *c, uint32_t h) {
    const unsigned char *d = hunk(c, h);
    if (!d) return 0;
    for (uint32_t f = 0; f < c->fph; f++)
        for (uint32_t i = 0; i < ISO_SECTOR; i++)
            if (d[(size_t)f * CHD_FRAME + c->dataoff + i]) return 0;
    return 1;
}

uint64_t lc_chd_blank(lc_chd *c) {
    if (c->blank != NOT_YET) return c->blank;
    track_hunks t(c);
    if (!t.p) return 0;
    // Each stored hunk that the track repeats is decompressed once, to see it is blank.
    uint64_t blank = t.blank;
    for (uint32_t i = 0, k; i < t.n; i = k) {
        for (k = i + 1; k < t.n && t.p[k].off == t.p[i].off;) k++;
        if (k - i > 1 && is_blank(c, t.p[i].h)) blank += k - i - 1;
    }
    c->why[0] = 0;
    return c->blank = track_bytes(c, blank);
}

// ---------------------------------------------------------------------------------------
// Opening

struct track {
    bool set;
    uint32_t frames, pregap;
    bool vpregap;
    char type[16];
};

// A decimal number of 1 to 9 digits; -1 otherwise.
static int64_t num(const char *s, size_t n) {
    if (n == 0 || n > 9) return -1;
    int64_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// One GD-ROM track entry: "TRACK:3 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:... PAD:... PREGAP:...
// PGTYPE:... PGSUB:... POSTGAP:...". 0 with the track number in `*no`.
static int parse_track(const char *s, int *no, track *t) {
    int64_t trk = -1, frames = -1, pregap = 0;
    t->type[0] = 0;
    t->vpregap = false;
    while (*s) {
        while (*s == ' ') s++;
        const char *w = s;
        while (*s && *s != ' ') s++;
        const char *colon = (const char *)memchr(w, ':', (size_t)(s - w));
        if (!colon) continue;
        size_t kn = (size_t)(colon - w), vn = (size_t)(s - colon - 1);
        const char *v = colon + 1;
        auto key = [&](const char *k) { return strlen(k) == kn && memcmp(w, k, kn) == 0; };
        if (key("TRACK")) trk = num(v, vn);
        if (key("FRAMES")) frames = num(v, vn);
        if (key("PREGAP")) pregap = num(v, vn);
        if (key("TYPE")) {
            if (vn >= sizeof t->type) return -1;
            memcpy(t->type, v, vn);
            t->type[vn] = 0;
        }
        if (key("PGTYPE")) t->vpregap = vn > 0 && v[0] == 'V';
    }
    if (trk < 1 || trk > 99 || frames < 0 || frames > (1 << 24) || pregap < 0 ||
        pregap > (1 << 24) || !t->type[0])
        return -1;
    *no = (int)trk;
    t->frames = (uint32_t)frames;
    t->pregap = (uint32_t)pregap;
    t->set = true;
    return 0;
}

// Reads the metadata chain into `trk` (indexed by track number). 0 with `*count` tracks
// numbered 1..count; -1 with the text in `err`.
static int read_tracks(lc_chd *c, uint64_t at, track trk[100], int *count, char *err, int cap) {
    bool cd = false;
    int seen = 0, top = 0;
    for (int k = 0; at != 0; k++) {
        unsigned char h[CHD_META_HEADER];
        if (k == 4096) return say(err, cap, T_BAD, N_("track list")), -1;
        if (file_read(c, at, h, sizeof h) != 0) return say(err, cap, T_CUT, N_("track list")), -1;
        uint32_t t = be32(h + CHD_META_TAG), len = (uint32_t)be_n(h + CHD_META_LENGTH, 3);
        if (t == CHD_META_CDROM2 || t == CHD_META_CDROM || t == CHD_META_CDROM_OLD) cd = true;
        if (t == CHD_META_GDROM) {
            char text[256];
            int no;
            track one{};
            if (len >= sizeof text) return say(err, cap, T_BAD, N_("track list")), -1;
            if (file_read(c, at + CHD_META_HEADER, text, len) != 0)
                return say(err, cap, T_CUT, N_("track list")), -1;
            text[len] = 0;
            if (parse_track(text, &no, &one) != 0 || trk[no].set)
                return say(err, cap, T_BAD, N_("track list")), -1;
            trk[no] = one;
            seen++;
            if (no > top) top = no;
        }
        at = be_n(h + CHD_META_NEXT, 8);
    }
    if (!seen) return say(err, cap, "%s", cd ? T_CD : T_NOMETA), -1;
    if (seen != top) return say(err, cap, T_BAD, N_("track list")), -1;
    *count = top;
    return 0;
}

// 1 when the user data `d` of a frame is a Primary Volume Descriptor at LBA 45016: type 1,
// "CD001", and a raw sector header, when the frame has one, naming that address.
static int pvd_in(const lc_chd *c, const unsigned char *d) {
    if (d[VD_TYPE] != VD_PRIMARY || memcmp(d + VD_ID, VD_MAGIC, VD_MAGIC_LEN) != 0) return 0;
    if (c->dataoff != (int32_t)RAW_MODE1_DATA) return 1;
    const unsigned char *s = d - RAW_MODE1_DATA;
    if (memcmp(s, RAW_SYNC, sizeof RAW_SYNC) != 0) return 1;
    auto bcd = [](unsigned char b) { return (b >> 4) * 10 + (b & 15); };
    const unsigned char *msf = s + RAW_ADDRESS;
    return (uint32_t)((bcd(msf[0]) * 60 + bcd(msf[1])) * 75 + bcd(msf[2])) ==
           GD_DATA_LBA + ISO_PVD_SECTOR + RAW_LEAD_IN;
}

// Moves `at` to where the descriptor really is (see the top of this file). A frame that
// cannot be read is passed over: pregap frames of silence may well be FLAC hunks. The
// search goes hunk by hunk outwards from the place the list gives, each hunk decompressed
// once whatever it holds (a hunk that fails is not kept by the cache, and a crafted CHD
// could otherwise have the same one decompressed for each of its frames), and ends once no
// hunk left can hold a nearer frame: the nearest wins, the earlier of two as near.
static void find_pvd(lc_chd *c) {
    const unsigned char *d = frame_data(c, c->at + ISO_PVD_SECTOR);
    if (d && memcmp(d + VD_ID, VD_MAGIC, VD_MAGIC_LEN) == 0) return;
    // Descriptor frames of the track starts from at - SEARCH to at + SEARCH within the CHD.
    const int64_t fph = c->fph, mid = (int64_t)(c->at + ISO_PVD_SECTOR);
    const int64_t lo = mid - SEARCH < ISO_PVD_SECTOR ? ISO_PVD_SECTOR : mid - SEARCH;
    const int64_t hi = mid + SEARCH < (int64_t)c->end ? mid + SEARCH : (int64_t)c->end - 1;
    auto dist = [](int64_t k) { return k < 0 ? -k : k; };
    // The nearest frame of hunk `h` to the middle, as a distance.
    auto nearest = [&](int64_t h) -> int64_t {
        int64_t first = h * fph, last = first + fph - 1;
        return last < mid ? mid - last : first > mid ? first - mid : 0;
    };
    int64_t best = 0; // the move found, 0 for none
    for (int64_t j = 0;; j++) {
        const int64_t down = mid / fph - j, up = mid / fph + j;
        const bool in_down = down >= lo / fph, in_up = up <= hi / fph;
        if (!in_down && !in_up) break;
        for (int side = 0; side < 2; side++) {
            const int64_t h = side ? up : down;
            if (!(side ? in_up : in_down) || (j == 0 && side)) continue;
            if (best && nearest(h) > dist(best)) continue;
            const unsigned char *hd = hunk(c, (uint32_t)h);
            if (!hd) continue;
            for (int64_t f = h * fph > lo ? h * fph : lo; f < (h + 1) * fph && f <= hi; f++) {
                const int64_t k = f - mid;
                if (k == 0 || (best && (dist(k) > dist(best) || (dist(k) == dist(best) && k > 0))))
                    continue;
                if (pvd_in(c, hd + (size_t)(f % fph) * CHD_FRAME + c->dataoff)) best = k;
            }
        }
        if (best && (!in_down || nearest(down) > dist(best)) &&
            (!in_up || nearest(up) > dist(best)))
            break;
    }
    c->why[0] = 0;
    if (!best) return;
    // A track found later than its list says may run on as far past its end.
    c->moved = (int32_t)best;
    c->at = (uint64_t)((int64_t)c->at + best);
    if (best > 0)
        c->end = c->end + (uint64_t)best < c->frames ? c->end + (uint64_t)best : c->frames;
}

static int open_chd(lc_chd *c, char *err, int cap) {
    auto text = [&](const char *t) { return say(err, cap, "%s", t), -1; };
    int64_t size = lc_fsize(c->fp);
    if (size < 0) return text(T_NOTCHD);
    c->fsize = (uint64_t)size;

    unsigned char h[CHD_V5_HEADER] = {0};
    size_t got = c->fsize < sizeof h ? (size_t)c->fsize : sizeof h;
    if (file_read(c, 0, h, got) != 0) return text(T_NOTCHD);
    if (got < CHD_MAGIC_LEN || memcmp(h, CHD_MAGIC, CHD_MAGIC_LEN) != 0) return text(T_NOTCHD);
    // The length and the version come first in every version of the header, so an older
    // or newer CHD is told as such before its fields are read.
    if (got < CHD_CODECS) return say(err, cap, T_CUT, N_("header")), -1;
    uint32_t hlen = be32(h + CHD_LENGTH), version = be32(h + CHD_VERSION);
    if (version >= 1 && version < CHD_V5) return say(err, cap, T_OLD, version), -1;
    if (version > CHD_V5 && version < 100) return say(err, cap, T_NEW, version), -1;
    if (version != CHD_V5 || hlen != CHD_V5_HEADER) return say(err, cap, T_BAD, N_("header")), -1;
    if (got < sizeof h) return say(err, cap, T_CUT, N_("header")), -1;

    for (int i = 0; i < CHD_NCODECS; i++) c->codec[i] = be32(h + CHD_CODECS + 4 * i);
    uint64_t logical = be_n(h + CHD_LOGICAL, 8), mapoff = be_n(h + CHD_MAP_OFFSET, 8),
             metaoff = be_n(h + CHD_META_OFFSET, 8);
    c->hunkbytes = be32(h + CHD_HUNK_BYTES);
    uint32_t unit = be32(h + CHD_UNIT_BYTES);
    for (int i = CHD_PARENT_SHA1; i < CHD_PARENT_SHA1 + CHD_SHA1_LEN; i++)
        if (h[i]) return text(T_PARENT);
    if (unit != CHD_FRAME) return text(T_NOTCD);
    if (c->hunkbytes == 0 || c->hunkbytes % CHD_FRAME || c->hunkbytes > MAX_HUNK || logical == 0 ||
        logical / c->hunkbytes >= MAX_HUNKS)
        return say(err, cap, T_BAD, N_("header")), -1;
    c->fph = c->hunkbytes / CHD_FRAME;
    c->frames = logical / CHD_FRAME;
    c->hunks = (uint32_t)((logical + c->hunkbytes - 1) / c->hunkbytes);

    // The map, then every entry against the file and the header.
    c->packed = c->codec[0] != 0;
    size_t esz = c->packed ? CHD_MAP_ENTRY : CHD_MAP_RAW_ENTRY;
    c->map = (unsigned char *)lc_calloc(c->hunks, esz);
    if (!c->map) return text(MSG_NOMEM);
    if (!c->packed) {
        if (file_read(c, mapoff, c->map, (size_t)c->hunks * esz) != 0)
            return say(err, cap, T_CUT, N_("hunk map")), -1;
    } else {
        unsigned char mh[CHD_MAP_HEADER];
        if (file_read(c, mapoff, mh, sizeof mh) != 0)
            return say(err, cap, T_CUT, N_("hunk map")), -1;
        uint32_t mlen = be32(mh + CHD_MAP_LENGTH);
        // No real map takes more than 8 bytes a hunk (a 5-bit kind, 24-bit length, 16-bit CRC).
        if (mlen > (uint64_t)c->hunks * 8 + 64) return say(err, cap, T_BAD, N_("hunk map")), -1;
        unsigned char *raw = (unsigned char *)lc_malloc(mlen ? mlen : 1);
        if (!raw) return text(MSG_NOMEM);
        int r = file_read(c, mapoff + CHD_MAP_HEADER, raw, mlen);
        if (r != 0) {
            free(raw);
            return say(err, cap, T_CUT, N_("hunk map")), -1;
        }
        r = read_map(c, mh, raw, mlen);
        free(raw);
        if (r != 0) return say(err, cap, T_BAD, N_("hunk map")), -1;
    }
    for (uint32_t i = 0; i < c->hunks; i++) {
        entry e = map_entry(c, i);
        bool in_file = true, sound = true;
        if (e.kind <= CHD_COMP_CODEC_3) {
            sound = c->codec[e.kind - CHD_COMP_CODEC_0] != 0 && e.len <= c->hunkbytes;
            in_file = e.off <= c->fsize && e.len <= c->fsize - e.off;
        } else if (e.kind == CHD_COMP_NONE || e.kind == K_RAW) {
            in_file = e.off <= c->fsize && c->hunkbytes <= c->fsize - e.off;
        } else if (e.kind == CHD_COMP_SELF) {
            sound = e.off < c->hunks && e.off != i;
        } else if (e.kind != K_ZERO) {
            sound = false; // a reference to a parent, which this CHD says it has not
        }
        if (!sound) return say(err, cap, T_BAD, N_("hunk map")), -1;
        if (!in_file) return say(err, cap, T_CUT, N_("hunks")), -1;
    }

    track trk[100] = {};
    char shown[sizeof trk[0].type * 6];
    int count = 0;
    if (read_tracks(c, metaoff, trk, &count, err, cap) != 0) return -1;
    if (count < 3 || strcmp(trk[3].type, "AUDIO") == 0) return text(T_NODATA);
    if (strcmp(trk[3].type, "MODE1_RAW") == 0)
        c->dataoff = RAW_MODE1_DATA;
    else if (strcmp(trk[3].type, "MODE1") == 0)
        c->dataoff = 0;
    else
        return say(err, cap, T_TYPE, lc_vis(trk[3].type, shown, sizeof shown)), -1;
    uint64_t at = 0;
    for (int i = 1; i < 3; i++)
        at += (trk[i].frames + CHD_TRACK_PAD - 1) / CHD_TRACK_PAD * CHD_TRACK_PAD;
    c->track_at = at;
    c->pregap = (int32_t)trk[3].pregap;
    c->vpregap = trk[3].vpregap;
    c->at = at + (trk[3].vpregap ? trk[3].pregap : 0);
    c->end = at + trk[3].frames;
    // However the pregap is counted, no list of a real GD-ROM gives its data track more than
    // the high-density area holds.
    if (c->end > c->frames || c->at + ISO_PVD_SECTOR >= c->end ||
        c->end - c->at > (uint64_t)GD_HD_SECS + SEARCH)
        return say(err, cap, T_BAD, N_("track list")), -1;

    c->in = (unsigned char *)lc_malloc(c->hunkbytes);
    c->d.work = (unsigned char *)lc_malloc(c->hunkbytes);
    for (slot &s : c->slots) {
        s.hunk = -1;
        s.data = (unsigned char *)lc_malloc(c->hunkbytes);
        if (!s.data) return text(MSG_NOMEM);
    }
    if (!c->in || !c->d.work) return text(MSG_NOMEM);
    find_pvd(c);
    // A track that the search moved stays within the area all the same.
    if (c->end - c->at > GD_HD_SECS) c->end = c->at + GD_HD_SECS;
    c->held = c->blank = NOT_YET;
    return 0;
}

int lc_chd_open(FILE *fp, lc_chd **out, char *err, int cap) {
    *out = nullptr;
    lc_chd *c = (lc_chd *)lc_calloc(1, sizeof(lc_chd));
    if (!c) return say(err, cap, "%s", MSG_NOMEM), -1;
    c->fp = fp;
    // A frame that could not be read is passed over in the search for the descriptor, so a
    // read that failed for want of memory could leave the track in the wrong place: an open
    // that met a failed allocation fails.
    const uint64_t nomem = lc_alloc_failures();
    int r = open_chd(c, err, cap);
    if (r == 0 && lc_alloc_failures() != nomem) {
        say(err, cap, "%s", MSG_NOMEM);
        r = -1;
    }
    if (r != 0) {
        lc_chd_close(c);
        return -1;
    }
    *out = c;
    return 0;
}

void lc_chd_close(lc_chd *c) {
    if (!c) return;
    pool_stop(c);
    if (c->d.zok) inflateEnd(&c->d.z);
    for (slot &s : c->slots) free(s.data);
    free(c->in);
    free(c->d.work);
    free(c->map);
    free(c);
}
