#include "disc_import/archive/sevenz.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/bytes.h"
#include "core/lc_file.h"
#include "core/cores.h"
#include "core/lzma.h"
#include "core/lzma2_mt.h"
#include "core/utf8.h"
#include "disc_import/archive/sevenz_format.h"

// How the reader sees a 7z (sevenz_format.h draws the bytes): the file's data is a few
// packed streams; a folder (a solid block) unpacks one or more of them through a chain of
// coders into one output stream, which holds the bytes of one or more files one after
// another (its substreams); the files list says which files have no stream at all (empty
// files and folders). The reader runs folders of one coder only: copy, LZMA or LZMA2. A
// member is found by its folder and its offset in the folder's output, and reading it
// means decoding the folder up to there.

static_assert(LC_ARC_DICT_MAX == LC_LZMA_DICT_MAX, "the archive's limit is the decoder's");

namespace {

// What the reader can do with a folder: unpack it (copy, LZMA, LZMA2), or name what it
// needs instead.
enum : uint8_t { K_COPY = 1, K_LZMA, K_LZMA2, K_UNSUPPORTED, K_ENCRYPTED };

// The filters the reader runs on a decoder's output: 7-Zip's x86 branch converter (BCJ),
// which it puts before LZMA for executables, and Delta, which some versions choose for
// audio-like data. Both are small, keep their size, and need no memory.
enum : uint8_t { F_NONE = 0, F_BCJ, F_DELTA };

// Which filter a coder is (F_NONE when none the reader runs): BCJ without a start offset,
// Delta with its one byte of distance.
int filter_of(uint64_t id, uint64_t psize) {
    if ((id == SZ_ID_BCJ || id == SZ_ID_BCJ_OLD) && psize == 0) return F_BCJ;
    if (id == SZ_ID_DELTA && psize == 1) return F_DELTA;
    return F_NONE;
}

// Coders and streams a folder may have: BCJ2 with its three LZMA coders needs 4 and 7.
constexpr uint64_t MAX_CODERS = 32, MAX_STREAMS = 64;
// Headers packed inside packed headers, at most this deep.
constexpr int MAX_NESTING = 4;

// A bounds-checked reader over a header in memory: once it has gone past the end it
// stays "bad" and gives zeros, so a parse can check once at its end.
struct rd {
    const unsigned char *p;
    size_t n, at;
    bool bad;
    bool many = false; // a count past LC_ARC_MAX_MEMBERS made it bad
    uint8_t byte() {
        if (at >= n) {
            bad = true;
            return 0;
        }
        return p[at++];
    }
    // The 7z number: the leading one bits of the first byte count the bytes after it,
    // which are the low bytes, little-endian; the rest of the first byte is the top.
    uint64_t num() {
        const unsigned first = byte();
        uint64_t v = 0;
        unsigned mask = 0x80;
        for (int i = 0; i < 8; i++, mask >>= 1) {
            if (!(first & mask)) return v | (uint64_t)(first & (mask - 1)) << (8 * i);
            v |= (uint64_t)byte() << (8 * i);
        }
        return v;
    }
    uint32_t u32() {
        if (n - at < 4 || at > n) {
            bad = true;
            at = n;
            return 0;
        }
        at += 4;
        return le32(p + at - 4);
    }
    void skip(uint64_t k) {
        if (k > n - at) {
            bad = true;
            at = n;
            return;
        }
        at += (size_t)k;
    }
    size_t left() const { return n - at; }
};

// A count read from the header that must fit in what is left of it (each item takes at
// least `per` bytes) and under `cap`.
bool count_ok(rd *r, uint64_t k, uint64_t per, uint64_t cap) {
    return !r->bad && k <= cap && k <= r->left() / per;
}

// A bit field of k bits, most significant bit first, one byte of `out` per bit.
bool bits(rd *r, uint64_t k, uint8_t *out) {
    if (k / 8 > r->left()) return r->bad = true, false;
    unsigned b = 0;
    for (uint64_t i = 0; i < k; i++) {
        if (i % 8 == 0) b = r->byte();
        out[i] = (uint8_t)(b >> (7 - i % 8) & 1);
    }
    return !r->bad;
}

// Which of k items have a value: a byte "all defined", and when it is 0 a bit field.
bool defined(rd *r, uint64_t k, uint8_t *out) {
    if (!r->byte()) return bits(r, k, out);
    for (uint64_t i = 0; i < k; i++) out[i] = 1;
    return !r->bad;
}

// CRCs of k streams: which are defined, then one CRC for each defined one.
bool digests(rd *r, uint64_t k, uint8_t *has, uint32_t *crc) {
    if (!defined(r, k, has)) return false;
    for (uint64_t i = 0; i < k; i++) crc[i] = has[i] ? r->u32() : 0;
    return !r->bad;
}

// The CRCs of k streams as a kCRC property gives them, in blocks of their own.
struct digest_list {
    uint8_t *has = nullptr;
    uint32_t *crc = nullptr;
    ~digest_list() {
        free(has);
        free(crc);
    }
    // False on bad input or no memory; a list read again replaces the one before.
    bool read(rd *r, uint64_t k) {
        uint8_t *h = (uint8_t *)lc_calloc(k + 1, 1);
        uint32_t *c = (uint32_t *)lc_calloc(k + 1, sizeof(uint32_t));
        free(has);
        free(crc);
        has = h;
        crc = c;
        return has && crc && digests(r, k, has, crc);
    }
};

// A folder: where its (first) packed stream lies, what it unpacks to, and its coder.
struct folder {
    uint64_t packoff, packsize; // in the file
    uint64_t size;              // of its output
    uint32_t crc;               // of its output, when has_crc
    uint8_t has_crc, kind;
    uint8_t props[LC_LZMA_PROPS]; // the first coder's (an LZMA2 coder's is one byte)
    uint32_t npacked;             // packed streams it takes
    uint32_t nout, final_out;     // its coders' outputs, and the one bound to none: the data
    uint64_t coder;               // its decoder, or the first coder the reader cannot run
    uint32_t nsub;                // files whose bytes it holds
    uint8_t filter;               // F_*: the filter the decoder's output goes through
    uint8_t delta;                // the Delta filter's distance - 1
    char how[40];                 // its chain of coders in words, "BCJ+LZMA2"
};

// What a StreamsInfo block holds, with the files' streams when it has substreams.
struct streams {
    uint64_t packpos = 0;
    uint64_t npack = 0;
    uint64_t *packsize = nullptr;
    uint64_t nfold = 0;
    folder *f = nullptr;
    uint64_t nsubs = 0;
    uint64_t *subsize = nullptr;
    uint32_t *subcrc = nullptr;
    uint8_t *subhas = nullptr;
    ~streams() {
        free(packsize);
        free(f);
        free(subsize);
        free(subcrc);
        free(subhas);
    }
};

// A coder id in the archiver's words: the filters and codecs 7-Zip writes, by the ids of
// 7zFormat.txt's Methods.txt; an unknown one in hex, in `buf`.
const char *coder_name(uint64_t id, char *buf, size_t cap) {
    switch (id) {
    case SZ_ID_COPY:
        return "copy";
    case SZ_ID_LZMA:
        return "LZMA";
    case SZ_ID_LZMA2:
        return "LZMA2";
    case SZ_ID_DELTA:
        return "Delta";
    case SZ_ID_BCJ:
    case SZ_ID_BCJ_OLD:
        return "BCJ";
    case 0x0303011B:
        return "BCJ2";
    case 0x05:
    case 0x03030205:
        return "PPC";
    case 0x06:
    case 0x03030401:
        return "IA64";
    case 0x07:
    case 0x03030501:
        return "ARM";
    case 0x08:
    case 0x03030701:
        return "ARMT";
    case 0x09:
    case 0x03030805:
        return "SPARC";
    case 0x0A:
        return "ARM64";
    case 0x0B:
        return "RISCV";
    case 0x030401:
        return "PPMd";
    case 0x040108:
        return "Deflate";
    case 0x040109:
        return "Deflate64";
    case 0x040202:
        return "BZip2";
    case 0x04F71101:
        return "Zstandard";
    case 0x04F71102:
        return "Brotli";
    case 0x04F71104:
        return "LZ4";
    case SZ_ID_AES:
        return "AES";
    }
    snprintf(buf, cap, "%llX", (unsigned long long)id);
    return buf;
}

// A Folder: its coders, each with its flags byte, id, stream counts and properties; then
// the bind pairs that tie a coder's input to another's output; then, with more than one
// packed stream, which input each one feeds. Whatever the reader cannot run is still read
// whole, so that the header after it stays in step and the member can be named with what
// it needs.
bool parse_folder(rd *r, folder *f) {
    const uint64_t ncoders = r->num();
    if (ncoders == 0 || ncoders > MAX_CODERS) return false;
    uint64_t tin = 0, tout = 0;
    uint64_t first_bad = UINT64_MAX;
    bool enc = false, simple = true;
    // The first two coders: a folder the reader runs is one decoder, or a filter fed by one.
    struct coder {
        uint64_t id;
        const unsigned char *props;
        uint64_t psize;
        bool simple;
        int filter;
        uint8_t delta;
    } one[2] = {};
    uint64_t bind_in = 0, bind_out = 0;
    f->how[0] = 0;
    for (uint64_t c = 0; c < ncoders; c++) {
        const unsigned flags = r->byte();
        const unsigned idsize = flags & SZ_CODER_ID_SIZE;
        if (idsize > SZ_CODER_ID_MAX || (flags & SZ_CODER_ALTERNATIVES)) return false;
        uint64_t id = 0;
        for (unsigned i = 0; i < idsize; i++) id = id << 8 | r->byte();
        uint64_t nin = 1, nout = 1;
        if (flags & SZ_CODER_COMPLEX) {
            nin = r->num();
            nout = r->num();
            if (nin > MAX_STREAMS || nout > MAX_STREAMS) return false;
        }
        const unsigned char *props = nullptr;
        uint64_t psize = 0;
        if (flags & SZ_CODER_PROPS) {
            psize = r->num();
            if (psize > r->left()) return false;
            props = r->p + r->at;
            r->skip(psize);
        }
        tin += nin;
        tout += nout;
        if (tin > MAX_STREAMS || tout > MAX_STREAMS) return false;
        char hex[24];
        const char *name = coder_name(id, hex, sizeof hex);
        // The folder's last coder is the first to run on the data, so the chain reads as
        // the archiver names it: "BCJ+LZMA2".
        char chain[96];
        snprintf(chain, sizeof chain, "%s%s%s", name, f->how[0] ? "+" : "", f->how);
        size_t n = strlen(chain);
        if (n >= sizeof f->how) n = sizeof f->how - 1;
        memcpy(f->how, chain, n);
        f->how[n] = 0;
        if (id == SZ_ID_AES) enc = true;
        const bool known = id == SZ_ID_COPY || id == SZ_ID_LZMA || id == SZ_ID_LZMA2;
        // The properties a coder needs: five bytes for LZMA, one for LZMA2.
        if ((id == SZ_ID_LZMA && psize != LC_LZMA_PROPS) ||
            (id == SZ_ID_LZMA2 && psize != SZ_LZMA2_PROPS))
            return false;
        const int filter = filter_of(id, psize);
        if (!known && !filter && first_bad == UINT64_MAX) first_bad = id;
        if (c < 2) {
            one[c] = {id, props, psize, nin == 1 && nout == 1, filter, 0};
            if (filter == F_DELTA && psize == 1) one[c].delta = props[0];
        }
        if (nin != 1 || nout != 1) simple = false;
    }
    // Every output but one feeds another coder's input: the one left is the folder's data.
    if (tout == 0) return false;
    const uint64_t nbind = tout - 1;
    if (tin < nbind) return false;
    uint8_t bound[MAX_STREAMS] = {};
    for (uint64_t b = 0; b < nbind; b++) {
        const uint64_t in = r->num(), out = r->num();
        if (in >= tin || out >= tout) return false;
        bound[out] = 1;
        bind_in = in;
        bind_out = out;
    }
    // The inputs that no bind pair feeds come from packed streams.
    const uint64_t npacked = tin - nbind;
    if (npacked == 0) return false;
    if (npacked > 1)
        for (uint64_t k = 0; k < npacked; k++)
            if (r->num() >= tin) return false;
    f->npacked = (uint32_t)npacked;
    f->nout = (uint32_t)tout;
    f->final_out = 0;
    int finals = 0;
    for (uint32_t k = 0; k < tout; k++)
        if (!bound[k]) f->final_out = k, finals++;
    if (finals != 1) return false;
    // The decoder that the packed stream feeds: the only coder, or, behind a filter, the
    // one whose output the filter takes (the filter's output being the folder's data).
    int dec = 0;
    f->filter = F_NONE;
    if (ncoders == 2 && simple && one[f->final_out].filter && !one[1 - f->final_out].filter &&
        bind_in == f->final_out && bind_out == 1 - f->final_out) {
        f->filter = (uint8_t)one[f->final_out].filter;
        f->delta = one[f->final_out].delta;
        dec = 1 - (int)f->final_out;
    }
    const coder &d = one[dec];
    f->coder = d.id;
    memset(f->props, 0, sizeof f->props);
    if (d.props)
        memcpy(f->props, d.props, d.psize < sizeof f->props ? (size_t)d.psize : sizeof f->props);
    f->kind = d.id == SZ_ID_COPY    ? K_COPY
              : d.id == SZ_ID_LZMA  ? K_LZMA
              : d.id == SZ_ID_LZMA2 ? K_LZMA2
                                    : K_UNSUPPORTED;
    if (enc) {
        f->kind = K_ENCRYPTED;
        f->coder = SZ_ID_AES;
    } else if (!(ncoders == 1 || f->filter) || !simple || first_bad != UINT64_MAX ||
               f->kind == K_UNSUPPORTED) {
        f->kind = K_UNSUPPORTED;
        f->filter = F_NONE;
        f->coder = first_bad != UINT64_MAX ? first_bad : one[0].id;
    }
    return !r->bad;
}

// PackInfo: where the packed streams start (after the signature header) and their sizes.
bool parse_pack(rd *r, streams *s) {
    s->packpos = r->num();
    s->npack = r->num();
    if (!count_ok(r, s->npack, 1, 4 * (uint64_t)LC_ARC_MAX_MEMBERS)) return false;
    s->packsize = (uint64_t *)lc_calloc(s->npack + 1, sizeof(uint64_t));
    if (!s->packsize) return false;
    for (;;) {
        const uint64_t id = r->num();
        if (r->bad) return false;
        if (id == kEnd) return true;
        if (id == kSize) {
            for (uint64_t i = 0; i < s->npack; i++) s->packsize[i] = r->num();
        } else if (id == kCRC) {
            // The packed streams' CRCs, read past: the unpacked bytes' CRCs are checked.
            digest_list d;
            if (!d.read(r, s->npack)) return false;
        } else {
            r->skip(r->num());
        }
    }
}

// UnPackInfo: the folders, the size of every coder output of each (the final one is the
// folder's size), and the folders' CRCs.
bool parse_unpack(rd *r, streams *s) {
    if (r->num() != kFolder) return false;
    s->nfold = r->num();
    if (s->nfold > (uint64_t)LC_ARC_MAX_MEMBERS) r->many = true;
    if (!count_ok(r, s->nfold, 2, (uint64_t)LC_ARC_MAX_MEMBERS)) return false;
    if (r->byte() != 0) return false; // folders kept in another stream
    s->f = (folder *)lc_calloc(s->nfold + 1, sizeof(folder));
    if (!s->f) return false;
    for (uint64_t i = 0; i < s->nfold; i++)
        if (!parse_folder(r, &s->f[i])) return false;
    if (r->num() != kCodersUnPackSize) return false;
    for (uint64_t i = 0; i < s->nfold; i++) {
        folder *f = &s->f[i];
        f->nsub = 1;
        for (uint32_t k = 0; k < f->nout; k++) {
            const uint64_t v = r->num();
            if (k == f->final_out) f->size = v;
        }
    }
    for (;;) {
        const uint64_t id = r->num();
        if (r->bad) return false;
        if (id == kEnd) return true;
        if (id == kCRC) {
            digest_list d;
            if (!d.read(r, s->nfold)) return false;
            for (uint64_t i = 0; i < s->nfold; i++) {
                s->f[i].has_crc = d.has[i];
                s->f[i].crc = d.crc[i];
            }
        } else {
            r->skip(r->num());
        }
    }
}

// SubStreamsInfo: how many files each folder's output holds, their sizes (each folder's
// last one is what the others leave of the folder's size, so it is not written) and the
// CRCs of those that have no CRC of the folder's to stand for theirs.
bool parse_substreams(rd *r, streams *s) {
    uint64_t id;
    for (;;) {
        id = r->num();
        if (r->bad) return false;
        if (id == kNumUnPackStream) {
            for (uint64_t i = 0; i < s->nfold; i++) {
                const uint64_t k = r->num();
                if (k > (uint64_t)LC_ARC_MAX_MEMBERS) return r->many = true, false;
                s->f[i].nsub = (uint32_t)k;
            }
            continue;
        }
        if (id == kCRC || id == kSize || id == kEnd) break;
        r->skip(r->num());
    }
    uint64_t total = 0;
    for (uint64_t i = 0; i < s->nfold; i++) total += s->f[i].nsub;
    if (total > (uint64_t)LC_ARC_MAX_MEMBERS) return r->many = true, false;
    s->nsubs = total;
    s->subsize = (uint64_t *)lc_calloc(total + 1, sizeof(uint64_t));
    s->subcrc = (uint32_t *)lc_calloc(total + 1, sizeof(uint32_t));
    s->subhas = (uint8_t *)lc_calloc(total + 1, 1);
    if (!s->subsize || !s->subcrc || !s->subhas) return false;
    uint64_t k = 0;
    for (uint64_t i = 0; i < s->nfold; i++) {
        const folder *f = &s->f[i];
        if (f->nsub == 0) continue;
        uint64_t sum = 0;
        if (id == kSize) {
            for (uint32_t j = 1; j < f->nsub; j++) {
                const uint64_t v = r->num();
                if (v > f->size - sum) return false;
                sum += v;
                s->subsize[k++] = v;
            }
        } else if (f->nsub > 1) {
            return false;
        }
        s->subsize[k++] = f->size - sum;
    }
    if (id == kSize) id = r->num();
    // Streams whose CRC is not the folder's own: every stream of a folder with several,
    // and the one stream of a folder without a CRC.
    uint64_t need = 0;
    for (uint64_t i = 0; i < s->nfold; i++)
        if (!(s->f[i].nsub == 1 && s->f[i].has_crc)) need += s->f[i].nsub;
    digest_list d;
    bool ok = true, got = false;
    while (ok) {
        if (r->bad)
            ok = false;
        else if (id == kEnd)
            break;
        else if (id == kCRC)
            ok = d.read(r, need), got = true;
        else
            r->skip(r->num());
        if (ok) id = r->num();
    }
    if (ok) {
        // In folder order: a folder's own CRC for its one file, else the list's next.
        uint64_t at = 0, j = 0;
        for (uint64_t i = 0; i < s->nfold; i++) {
            const folder *f = &s->f[i];
            if (f->nsub == 1 && f->has_crc) {
                s->subhas[at] = 1;
                s->subcrc[at++] = f->crc;
                continue;
            }
            for (uint32_t q = 0; q < f->nsub; q++, at++, j++) {
                s->subhas[at] = got ? d.has[j] : 0;
                s->subcrc[at] = got ? d.crc[j] : 0;
            }
        }
    }
    return ok;
}

// Streams whose folders have no SubStreamsInfo: one stream per folder.
bool default_substreams(streams *s) {
    s->nsubs = s->nfold;
    s->subsize = (uint64_t *)lc_calloc(s->nfold + 1, sizeof(uint64_t));
    s->subcrc = (uint32_t *)lc_calloc(s->nfold + 1, sizeof(uint32_t));
    s->subhas = (uint8_t *)lc_calloc(s->nfold + 1, 1);
    if (!s->subsize || !s->subcrc || !s->subhas) return false;
    for (uint64_t i = 0; i < s->nfold; i++) {
        s->subsize[i] = s->f[i].size;
        s->subcrc[i] = s->f[i].crc;
        s->subhas[i] = s->f[i].has_crc;
    }
    return true;
}

// StreamsInfo, then the packed streams placed in the file: each folder's packed bytes
// start at SZ_START_HEADER + packpos + the sizes of the streams before them, and all of
// them end before `limit` (the header's start).
bool parse_streams(rd *r, streams *s, uint64_t limit) {
    bool subs = false;
    for (;;) {
        const uint64_t id = r->num();
        if (r->bad) return false;
        if (id == kEnd) break;
        if (id == kPackInfo && !s->packsize) {
            if (!parse_pack(r, s)) return false;
        } else if (id == kUnPackInfo && !s->f) {
            if (!parse_unpack(r, s)) return false;
        } else if (id == kSubStreamsInfo && s->f && !subs) {
            if (!parse_substreams(r, s)) return false;
            subs = true;
        } else {
            return false;
        }
    }
    if (!s->f) {
        s->nfold = 0;
        s->f = (folder *)lc_calloc(1, sizeof(folder));
        if (!s->f) return false;
    }
    if (!subs && !default_substreams(s)) return false;
    uint64_t pos = SZ_START_HEADER, k = 0;
    if (s->packpos > limit - SZ_START_HEADER) return false;
    pos += s->packpos;
    for (uint64_t i = 0; i < s->nfold; i++) {
        folder *f = &s->f[i];
        if (k + f->npacked > s->npack) return false;
        f->packoff = pos;
        f->packsize = s->packsize[k];
        for (uint32_t q = 0; q < f->npacked; q++, k++) {
            if (s->packsize[k] > limit - pos) return false;
            pos += s->packsize[k];
        }
    }
    return true;
}

// FilesInfo as read: per file whether it has no stream (kEmptyStream), and of those whether
// it is an empty file rather than a folder (kEmptyFile) or an anti item (kAnti), its
// Windows attributes, and the names block.
struct files {
    uint64_t n = 0;
    uint8_t *empty = nullptr, *emptyfile = nullptr, *anti = nullptr, *hasattr = nullptr;
    uint32_t *attr = nullptr;
    const unsigned char *names = nullptr; // UTF-16LE, zero-terminated one after another
    size_t nameslen = 0;
    ~files() {
        free(empty);
        free(emptyfile);
        free(anti);
        free(hasattr);
        free(attr);
    }
};

// FilesInfo: the number of files, then properties, each its id, its size and its bytes, so
// that one the reader does not need is skipped whole by its size.
bool parse_files(rd *r, files *fl) {
    fl->n = r->num();
    if (r->bad) return false;
    if (fl->n > (uint64_t)LC_ARC_MAX_MEMBERS) return r->many = true, false;
    fl->empty = (uint8_t *)lc_calloc(fl->n + 1, 1);
    fl->emptyfile = (uint8_t *)lc_calloc(fl->n + 1, 1);
    fl->anti = (uint8_t *)lc_calloc(fl->n + 1, 1);
    fl->hasattr = (uint8_t *)lc_calloc(fl->n + 1, 1);
    fl->attr = (uint32_t *)lc_calloc(fl->n + 1, 4);
    if (!fl->empty || !fl->emptyfile || !fl->anti || !fl->hasattr || !fl->attr) return false;
    uint64_t nempty = 0;
    for (;;) {
        const uint64_t type = r->num();
        if (r->bad) return false;
        if (type == kEnd) return true;
        const uint64_t size = r->num();
        if (r->bad || size > r->left()) return false;
        rd sub{r->p + r->at, (size_t)size, 0, false};
        r->skip(size);
        switch (type) {
        case kEmptyStream:
            if (!bits(&sub, fl->n, fl->empty)) return false;
            nempty = 0;
            for (uint64_t i = 0; i < fl->n; i++) nempty += fl->empty[i];
            break;
        case kEmptyFile:
        case kAnti: {
            // One bit for each file without a stream, in order.
            uint8_t *t = (uint8_t *)lc_calloc(nempty + 1, 1);
            if (!t || !bits(&sub, nempty, t)) {
                free(t);
                return false;
            }
            uint8_t *dst = type == kEmptyFile ? fl->emptyfile : fl->anti;
            for (uint64_t i = 0, j = 0; i < fl->n; i++)
                if (fl->empty[i]) dst[i] = t[j++];
            free(t);
            break;
        }
        case kName:
            if (sub.byte() != 0) return false; // names kept in another stream
            fl->names = sub.p + sub.at;
            fl->nameslen = sub.left();
            break;
        case kWinAttributes: {
            if (!defined(&sub, fl->n, fl->hasattr)) return false;
            if (sub.byte() != 0) return false; // attributes kept in another stream
            for (uint64_t i = 0; i < fl->n; i++)
                if (fl->hasattr[i]) fl->attr[i] = sub.u32();
            if (sub.bad) return false;
            break;
        }
        default:
            break; // times, start positions, padding: not needed
        }
    }
}

// The next name of the names block as UTF-8 with "/" separators, cut at LC_ARC_NAME_MAX
// bytes; a lone surrogate becomes the byte 0xFF, which makes the name invalid (unsafe).
// Gives the bytes written, or -1 when the block ends without a terminator.
int64_t next_name(const unsigned char *p, size_t n, size_t *at, char *out) {
    const size_t cap = (size_t)LC_ARC_NAME_MAX;
    size_t o = 0;
    for (;;) {
        // The names are UTF-16LE, each ended by a zero unit; a character beyond the Basic
        // Multilingual Plane is a high surrogate followed by a low one.
        if (n - *at < 2) return -1;
        uint32_t c = le16(p + *at);
        *at += 2;
        if (c == 0) return (int64_t)o;
        if (c >= 0xD800 && c <= 0xDBFF && n - *at >= 2) {
            const uint32_t lo = le16(p + *at);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                *at += 2;
            }
        }
        char tmp[4];
        int k;
        if (c >= 0xD800 && c <= 0xDFFF) {
            tmp[0] = (char)0xFF;
            k = 1;
        } else {
            k = utf8_put(c == '\\' ? '/' : c, tmp);
        }
        for (int j = 0; j < k && o < cap; j++) out[o++] = tmp[j];
    }
}

// What a folder the reader cannot run needs: its first unknown coder, or its whole chain
// when every coder is known but there are several.
const char *what(const folder *f, char *hex, size_t cap) {
    const bool known = f->coder == SZ_ID_COPY || f->coder == SZ_ID_LZMA ||
                       f->coder == SZ_ID_LZMA2 || filter_of(f->coder, f->coder == SZ_ID_DELTA);
    return known ? f->how : coder_name(f->coder, hex, cap);
}

// The dictionary that decoding the folder allocates: its coder's, but never more than the
// folder's output, since no match reaches back further than that.
uint64_t dict_of(const folder *f) {
    const uint64_t d =
        f->kind == K_LZMA ? lc_lzma_dict_size(f->props) : lc_lzma2_dict_size(f->props[0]);
    return lc_lzma_dict_need(d, f->size);
}

// Decodes folder f of a header (small, checked against LC_ARC_HEADER_MAX) into memory, in
// one go: a packed header is small enough to hold whole, and its CRC is checked before a
// byte of it is parsed.
unsigned char *decode_small(lc_arc *a, const folder *f, char *err, int errcap) {
    if (f->kind == K_ENCRYPTED) return arc_fail(err, errcap, "%s", ARC_T_ENC_ALL), nullptr;
    if (f->kind == K_UNSUPPORTED || f->filter) {
        char hex[24];
        arc_fail(err, errcap, ARC_T_HCODER, f->filter ? f->how : what(f, hex, sizeof hex));
        return nullptr;
    }
    if (f->size > LC_ARC_HEADER_MAX || f->packsize > LC_ARC_HEADER_MAX || arc_too_big(a, f->size) ||
        f->size == 0)
        return arc_fail(err, errcap, "%s", ARC_T_BAD), nullptr;
    unsigned char *in = (unsigned char *)lc_malloc(f->packsize + 1);
    unsigned char *out = (unsigned char *)lc_malloc(f->size);
    int r = in && out && arc_read(a, f->packoff, in, f->packsize) == 0 ? 0 : -1;
    if (r == 0) {
        if (f->kind == K_COPY)
            r = f->packsize >= f->size ? (memcpy(out, in, f->size), 0) : -1;
        else if (f->kind == K_LZMA)
            r = lc_lzma_raw(f->props, in, f->packsize, out, f->size);
        else
            r = lc_lzma2_raw(f->props[0], in, f->packsize, out, f->size);
    }
    if (r == 0 && f->has_crc && (uint32_t)crc32(0, out, (uInt)f->size) != f->crc) r = -1;
    free(in);
    if (r != 0) {
        free(out);
        arc_fail(err, errcap, "%s", ARC_T_BAD);
        return nullptr;
    }
    return out;
}

} // namespace

// The folder table and the decoder of the block being read. Members of a solid block can
// only be reached by decoding it from its start, so the decoder stays where the last
// member left it: a member further on in the same block goes on from there.
struct sevenz_state {
    uint64_t nfold;
    folder *f;
    int64_t cur;         // the folder the decoder is in, -1 for none
    uint64_t outpos;     // its bytes given so far
    uint64_t inpos;      // its packed bytes read so far
    size_t inat, inhave; // packed bytes read but not yet taken, in a->buf
    uint64_t made;       // bytes decoded since the archive was opened, skipped ones too
    lc_lzma_dec d;
    lc_l2mt *mt; // an LZMA2 block with dictionary resets, decoded on worker threads
    lc_arc *arc; // for the workers' reads of the block's packed bytes
    uint64_t base;
    // The workers' output made ahead of the reader, kept in a file in the caller's scratch
    // folder while the block is decoded (lzma2_mt.h's spill), removed when it is left.
    FILE *ahead;
    char ahead_path[LC_PATH_CAP];
    // A filtered block: the decoder's output waits in `fb` until the filter has taken it.
    // [0, fconv) is filtered, [fat, fconv) still to give, [fconv, fhave) the decoder's bytes
    // that the x86 filter holds back until the next ones come (an instruction may span
    // them); fpos is the block's position of fb[0] and rawpos the decoder's output so far.
    unsigned char *fb;
    size_t fat, fconv, fhave;
    uint64_t fpos, rawpos;
    uint32_t x86; // the x86 filter's memory of the last bytes it passed
    uint8_t hist[256];
};

// Leaves the block being decoded: the next member starts a decoder of its own.
static void stop(sevenz_state *z) {
    lc_lzma2_mt_close(z->mt);
    z->mt = nullptr;
    if (z->ahead) {
        fclose(z->ahead);
        lc_remove(z->ahead_path);
        z->ahead = nullptr;
    }
    lc_lzma_free(&z->d);
    free(z->fb);
    z->fb = nullptr;
    z->cur = -1;
}

// The smallest block that workers decode: below it the threads' start and the reading of
// the chunk headers ahead cost more than they bring.
constexpr uint64_t SZ_MT_MIN = 16u << 20;

// The workers' read of the block's packed stream (lzma2_mt.h calls it one read at a time).
static int packed_read(void *ctx, uint64_t off, void *buf, size_t n) {
    sevenz_state *z = (sevenz_state *)ctx;
    return arc_read(z->arc, z->base + off, buf, n);
}

// The file of the output made ahead, below the caller's scratch folder. Its name ends in
// none of the forms a dump's files have, so it meets no member written beside it.
constexpr const char *SZ_AHEAD = "lzma2-ahead.tmp";

static int ahead_put(void *ctx, uint64_t off, const void *p, size_t n) {
    return lc_pwrite((FILE *)ctx, (int64_t)off, p, n);
}

static int ahead_get(void *ctx, uint64_t off, void *p, size_t n) {
    return lc_pread((FILE *)ctx, (int64_t)off, p, n) == (int64_t)n ? 0 : -1;
}

// Gives the workers of block `f` a file for their output ahead, when the caller named a
// scratch folder whose drive has room for it beside the block's members written there.
static void ahead_open(lc_arc *a, sevenz_state *z, const folder *f) {
    if (!a->scratch) return;
    const int64_t room = lc_free_bytes(a->scratch);
    if (room < 0 || (uint64_t)room / 2 < f->size + (64u << 20)) return;
    const int n = snprintf(z->ahead_path, sizeof z->ahead_path, "%s/%s", a->scratch, SZ_AHEAD);
    if (n < 0 || n >= (int)sizeof z->ahead_path) return;
    z->ahead = lc_fopen(z->ahead_path, "w+b");
    if (!z->ahead) return;
    const lc_l2mt_spill sp{ahead_put, ahead_get, z->ahead};
    lc_lzma2_mt_spill(z->mt, &sp);
}

// The x86 filter's test of an address's top byte: 0x00 or 0xFF, as a near call or jump
// within +-16 MiB has.
static inline bool x86_top(unsigned char b) {
    return ((b + 1) & 0xFE) == 0;
}

// Undoes 7-Zip's x86 branch conversion over `p[0, n)`, which starts at `ip` in the block:
// the absolute address after each E8 (call) or E9 (jump) opcode back to the relative one,
// following the converter's rule for which opcodes it took (`*state` carries that rule's
// memory of the bytes before). Gives how many bytes are done; the last four wait for the
// bytes after them.
static size_t x86_decode(unsigned char *p, size_t n, uint32_t ip, uint32_t *state) {
    if (n < 5) return 0;
    uint32_t mask = *state & 7;
    const size_t limit = n - 4;
    size_t pos = 0;
    ip += 5;
    for (;;) {
        size_t q = pos;
        while (q < limit && (p[q] & 0xFE) != 0xE8) q++;
        const size_t gap = q - pos;
        pos = q;
        if (q >= limit) {
            *state = gap > 2 ? 0 : mask >> (unsigned)gap;
            return pos;
        }
        if (gap > 2) {
            mask = 0;
        } else {
            mask >>= (unsigned)gap;
            if (mask != 0 && (mask > 4 || mask == 3 || x86_top(p[q + (mask >> 1) + 1]))) {
                mask = (mask >> 1) | 4;
                pos++;
                continue;
            }
        }
        if (x86_top(p[q + 4])) {
            uint32_t v = (uint32_t)p[q + 4] << 24 | (uint32_t)p[q + 3] << 16 |
                         (uint32_t)p[q + 2] << 8 | p[q + 1];
            const uint32_t cur = ip + (uint32_t)pos;
            pos += 5;
            v -= cur;
            if (mask != 0) {
                const unsigned sh = (mask & 6) << 2;
                if (x86_top((unsigned char)(v >> sh))) {
                    v ^= ((uint32_t)0x100 << sh) - 1;
                    v -= cur;
                }
                mask = 0;
            }
            p[q + 1] = (unsigned char)v;
            p[q + 2] = (unsigned char)(v >> 8);
            p[q + 3] = (unsigned char)(v >> 16);
            p[q + 4] = (unsigned char)(0 - ((v >> 24) & 1));
        } else {
            mask = (mask >> 1) | 4;
            pos++;
        }
    }
}

// Undoes the Delta filter over `p[0, n)`: each byte was stored as its difference to the
// byte `dist` before it; `hist` holds the last `dist` bytes by position modulo dist, and
// `at` is the block's position of p[0].
static void delta_decode(unsigned char *p, size_t n, unsigned dist, uint8_t *hist, uint64_t at) {
    for (size_t i = 0; i < n; i++) {
        const size_t k = (size_t)((at + i) % dist);
        p[i] = (unsigned char)(p[i] + hist[k]);
        hist[k] = p[i];
    }
}

uint64_t sevenz_made(const lc_arc *a) {
    return a->sevenz ? a->sevenz->made : 0;
}

int sevenz_folder(const lc_arc *a, int32_t i, sevenz_folder_facts *out) {
    if (!a->sevenz || i < 0 || (uint64_t)i >= a->sevenz->nfold) return -1;
    const folder &f = a->sevenz->f[i];
    // A block behind a filter (BCJ, Delta) holds the filter's output, not the coder's.
    const bool runs = (f.kind == K_COPY || f.kind == K_LZMA || f.kind == K_LZMA2) && !f.filter;
    *out = {f.packoff, f.packsize, f.size, runs ? f.coder : UINT64_MAX, {}, f.has_crc, f.crc};
    memcpy(out->props, f.props, sizeof out->props);
    return 0;
}

void sevenz_free(lc_arc *a) {
    if (!a->sevenz) return;
    stop(a->sevenz);
    free(a->sevenz->f);
    free(a->sevenz);
    a->sevenz = nullptr;
}

// A header that could not be parsed: too many members said so, anything else damaged.
static int parse_fail(const rd *r, char *err, int errcap) {
    if (r->many) return arc_many(err, errcap);
    return arc_fail(err, errcap, "%s", ARC_T_BAD);
}

// The header after the packed ones: the main streams and the files, turned into members.
static int build(lc_arc *a, rd *r, uint64_t limit, char *err, int errcap) {
    streams s;
    files fl;
    bool have_streams = false, have_files = false;
    uint64_t id = r->num();
    // Archive properties carry nothing a dump needs: each is skipped by its size.
    if (id == kArchiveProperties) {
        for (;;) {
            const uint64_t t = r->num();
            if (r->bad || t == 0) break;
            r->skip(r->num());
        }
        id = r->num();
    }
    // Streams that hold parts of the header kept elsewhere ("external"), which the reader
    // refuses where they would be used: read only to stay in step.
    if (id == kAdditionalStreamsInfo) {
        streams extra;
        if (!parse_streams(r, &extra, limit)) return arc_fail(err, errcap, "%s", ARC_T_BAD);
        id = r->num();
    }
    if (id == kMainStreamsInfo) {
        if (!parse_streams(r, &s, limit)) return parse_fail(r, err, errcap);
        have_streams = true;
        id = r->num();
    }
    if (id == kFilesInfo) {
        if (!parse_files(r, &fl)) return parse_fail(r, err, errcap);
        have_files = true;
        id = r->num();
    }
    if (r->bad || id != kEnd) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    // Streams without files to hold them are no archive 7-Zip writes.
    if (!have_files && have_streams && s.nsubs > 0) return arc_fail(err, errcap, "%s", ARC_T_BAD);

    // The files take the substreams in order, folder after folder; a file without a stream
    // (kEmptyStream) takes none.
    a->sevenz = (sevenz_state *)lc_calloc(1, sizeof(sevenz_state));
    if (!a->sevenz) return arc_fail(err, errcap, "%s", ARC_T_MEM);
    a->sevenz->cur = -1;
    a->sevenz->nfold = s.nfold;
    a->sevenz->f = s.f;
    s.f = nullptr;
    const folder *f = a->sevenz->f;

    a->count = (int32_t)fl.n;
    a->m = (lc_arc_member *)lc_calloc(fl.n + 1, sizeof(lc_arc_member));
    if (!a->m) return arc_fail(err, errcap, "%s", ARC_T_MEM);
    arc_names names{};
    char name[LC_ARC_NAME_MAX + 4];
    size_t nameat = 0;
    uint64_t fold = 0, sub = 0, inside = 0, offset = 0;
    int rc = 0;
    for (uint64_t i = 0; rc == 0 && i < fl.n; i++) {
        lc_arc_member *e = &a->m[i];
        int64_t n = 0;
        if (fl.names) {
            n = next_name(fl.names, fl.nameslen, &nameat, name);
            if (n < 0) {
                rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
                break;
            }
        }
        e->folder = -1;
        e->offset = -1;
        e->how = "";
        if (!fl.empty[i]) {
            // The next stream: folders without streams hold no file.
            while (fold < s.nfold && inside == f[fold].nsub) {
                fold++;
                inside = 0;
                offset = 0;
            }
            if (fold >= s.nfold || sub >= s.nsubs) {
                rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
                break;
            }
            e->folder = (int32_t)fold;
            e->at = offset;
            e->size = s.subsize[sub];
            e->crc = s.subcrc[sub];
            e->has_crc = s.subhas[sub];
            // The block's packed size counts once, on its first member.
            e->packed = inside == 0 ? f[fold].packsize : 0;
            e->method = (uint32_t)f[fold].coder;
            e->how = f[fold].how;
            // The bytes of a copy block lie in the file as they are.
            if (f[fold].kind == K_COPY && !f[fold].filter && f[fold].packsize == f[fold].size)
                e->offset = (int64_t)(a->start + f[fold].packoff + offset);
            offset += e->size;
            inside++;
            sub++;
        } else {
            // Without a stream: a folder, unless kEmptyFile says an empty file; the
            // attributes, where given, say it too.
            e->dir = !fl.emptyfile[i];
            if (fl.hasattr[i]) e->dir = (fl.attr[i] & ARC_ATTR_DIRECTORY) ? 1 : 0;
        }
        if (n > 0 && name[n - 1] == '/') n--;
        // An anti item deletes a file in an update: it names nothing to make.
        if (fl.anti[i]) {
            // A control byte makes the name unsafe, so nothing is ever made of it.
            name[0] = '\x7f';
            n = n > 0 ? n : 1;
        }
        const int64_t at = arc_name_add(&names, name, (size_t)n);
        if (at < 0) {
            rc = arc_fail(err, errcap, "%s", ARC_T_BAD);
            break;
        }
        e->nameat = (uint32_t)at;
    }
    a->names = names.p;
    if (rc != 0) return -1;
    // Every substream belongs to a file: streams left over mean a header out of step.
    if (sub != s.nsubs) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    return 0;
}

int sevenz_open(lc_arc *a, char *err, int errcap) {
    // The signature header says where the header lies and checks itself and the header by
    // CRC: an archive cut short shows here first, before anything is parsed.
    unsigned char sh[SZ_START_HEADER];
    if (a->fsize < sizeof sh || arc_read(a, 0, sh, sizeof sh) != 0)
        return arc_fail(err, errcap, "%s", ARC_T_CUT);
    if (sh[SZ_MAJOR] != 0 ||
        (uint32_t)crc32(0, sh + SZ_NEXT_OFFSET, SZ_START_HEADER - SZ_NEXT_OFFSET) !=
            le32(sh + SZ_START_CRC))
        return arc_fail(err, errcap, "%s", ARC_T_BAD);
    const uint64_t off = le64(sh + SZ_NEXT_OFFSET), size = le64(sh + SZ_NEXT_SIZE);
    const uint32_t crc = le32(sh + SZ_NEXT_CRC);
    if (off > a->fsize - SZ_START_HEADER || size > a->fsize - SZ_START_HEADER - off)
        return arc_fail(err, errcap, "%s", ARC_T_CUT);
    if (size == 0) return 0; // an archive without files
    if (size > LC_ARC_HEADER_MAX) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    const uint64_t limit = SZ_START_HEADER + off;
    unsigned char *h = (unsigned char *)lc_malloc(size);
    if (!h || arc_read(a, limit, h, size) != 0 || (uint32_t)crc32(0, h, (uInt)size) != crc) {
        free(h);
        return arc_fail(err, errcap, "%s", ARC_T_BAD);
    }
    // 7-Zip packs the header itself by default: each kEncodedHeader says how to unpack the
    // next header, until one is the plain kHeader.
    size_t hsize = (size_t)size;
    for (int depth = 0;; depth++) {
        rd r{h, hsize, 0, false};
        const uint64_t id = r.num();
        if (id == kHeader) {
            const int rc = build(a, &r, limit, err, errcap);
            free(h);
            return rc;
        }
        if (id != kEncodedHeader || depth == MAX_NESTING) break;
        streams s;
        if (!parse_streams(&r, &s, limit) || s.nfold == 0) break;
        unsigned char *next = decode_small(a, &s.f[0], err, errcap);
        if (!next) {
            free(h);
            return -1;
        }
        free(h);
        h = next;
        hsize = (size_t)s.f[0].size;
    }
    free(h);
    return arc_fail(err, errcap, "%s", ARC_T_BAD);
}

int sevenz_check(const lc_arc *a, int32_t i, char *err, int errcap) {
    const lc_arc_member *e = &a->m[i];
    // An empty file needs no coder.
    if (e->folder < 0) return 0;
    const folder *f = &a->sevenz->f[e->folder];
    char show[200], hex[24];
    if (f->kind == K_ENCRYPTED)
        return arc_fail(err, errcap, ARC_T_ENC, arc_show(a, i, show, sizeof show));
    if (f->kind == K_UNSUPPORTED)
        return arc_fail(err, errcap, ARC_T_CODER, arc_show(a, i, show, sizeof show),
                        what(f, hex, sizeof hex));
    // A member is reached by decoding its block from the start: the block's size is the
    // work, so it meets the same limit.
    if (arc_too_big(a, f->size))
        return arc_fail(err, errcap, ARC_T_BOMB, arc_show(a, i, show, sizeof show),
                        (unsigned long long)f->size, (unsigned long long)a->fsize);
    if (f->kind != K_COPY && dict_of(f) > LC_ARC_DICT_MAX)
        return arc_fail(err, errcap, ARC_T_DICT, arc_show(a, i, show, sizeof show),
                        (unsigned long long)((dict_of(f) + (1u << 20) - 1) >> 20),
                        LC_ARC_DICT_MAX >> 20);
    // A copy block is its packed bytes.
    if (f->kind == K_COPY && f->packsize != f->size) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    return 0;
}

// The next `want` bytes of the current folder's decoder into `out`; -1 with the text.
static int decode(lc_arc *a, unsigned char *out, size_t want, char *err, int errcap) {
    sevenz_state *z = a->sevenz;
    const folder *f = &z->f[z->cur];
    unsigned char *in = a->buf;
    size_t got = 0;
    if (z->mt) {
        const int r = lc_lzma2_mt_get(z->mt, out, want);
        if (r == LC_L2MT_CANCELLED) return arc_fail(err, errcap, "%s", MSG_CANCELLED);
        if (r == LC_LZMA_MEM) return arc_fail(err, errcap, "%s", ARC_T_MEM);
        if (r == LC_L2MT_IO) return arc_fail(err, errcap, "%s", ARC_T_BAD);
        if (r == LC_L2MT_SPILL) return arc_fail(err, errcap, "%s", MSG_WRITE);
        if (r != LC_LZMA_OK) return arc_fail(err, errcap, "%s", MSG_READ);
        got = want;
    }
    while (got < want) {
        // The packed stream comes in pieces of ARC_IN, each taken whole before the next.
        if (z->inhave == z->inat && z->inpos < f->packsize) {
            const uint64_t left = f->packsize - z->inpos;
            const size_t n = left < ARC_IN ? (size_t)left : ARC_IN;
            if (arc_read(a, f->packoff + z->inpos, in, n) != 0)
                return arc_fail(err, errcap, "%s", ARC_T_BAD);
            z->inpos += n;
            z->inat = 0;
            z->inhave = n;
        }
        if (f->kind == K_COPY) {
            size_t n = z->inhave - z->inat;
            if (n == 0) return arc_fail(err, errcap, "%s", MSG_READ);
            if (n > want - got) n = want - got;
            memcpy(out + got, in + z->inat, n);
            z->inat += n;
            got += n;
            continue;
        }
        size_t used = 0, made = 0;
        const lc_lzma_ret r = lc_lzma_run(&z->d, in + z->inat, z->inhave - z->inat, &used,
                                          out + got, want - got, &made);
        z->inat += used;
        got += made;
        if (r == LC_LZMA_BAD) return arc_fail(err, errcap, "%s", MSG_READ);
        // The stream ended early, or it makes no progress: it wants input the block does not
        // have (a refill is still to come only when the buffer is empty and bytes are left).
        const bool refill = z->inat == z->inhave && z->inpos < f->packsize;
        if (got < want && (r == LC_LZMA_END || (made == 0 && used == 0 && !refill)))
            return arc_fail(err, errcap, "%s", MSG_READ);
    }
    z->rawpos += want;
    return 0;
}

// The next `want` bytes of the current folder's output into `out`, through its filter;
// -1 with the text.
static int produce(lc_arc *a, unsigned char *out, size_t want, char *err, int errcap) {
    sevenz_state *z = a->sevenz;
    const folder *f = &z->f[z->cur];
    if (!f->filter) {
        if (decode(a, out, want, err, errcap) != 0) return -1;
    } else {
        for (size_t got = 0; got < want;) {
            if (z->fat == z->fconv) {
                // Everything filtered is given: the held-back bytes move to the front and
                // the decoder fills the buffer behind them.
                memmove(z->fb, z->fb + z->fconv, z->fhave - z->fconv);
                z->fpos += z->fconv;
                z->fhave -= z->fconv;
                z->fat = z->fconv = 0;
                const uint64_t left = f->size - z->rawpos;
                size_t n = ARC_OUT - z->fhave;
                if (n > left) n = (size_t)left;
                if (n == 0 && z->fhave == 0) return arc_fail(err, errcap, "%s", MSG_READ);
                if (n && decode(a, z->fb + z->fhave, n, err, errcap) != 0) return -1;
                z->fhave += n;
                if (f->filter == F_DELTA)
                    delta_decode(z->fb, z->fhave, f->delta + 1u, z->hist, z->fpos);
                z->fconv = f->filter == F_DELTA
                               ? z->fhave
                               : x86_decode(z->fb, z->fhave, (uint32_t)z->fpos, &z->x86);
                // At the block's end the last bytes are as they are.
                if (z->rawpos == f->size) z->fconv = z->fhave;
            }
            size_t n = z->fconv - z->fat;
            if (n > want - got) n = want - got;
            memcpy(out + got, z->fb + z->fat, n);
            z->fat += n;
            got += n;
        }
    }
    z->outpos += want;
    z->made += want;
    return 0;
}

int sevenz_read(lc_arc *a, int32_t i, arc_out *o, char *err, int errcap) {
    const lc_arc_member *e = &a->m[i];
    if (e->folder < 0) return 0;
    sevenz_state *z = a->sevenz;
    const folder *f = &z->f[e->folder];
    if (e->at > f->size || e->size > f->size - e->at) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    // Another block, or a member before where the decoder is: the block starts over.
    if (z->cur != e->folder || z->outpos > e->at) {
        stop(z);
        // The block's own dictionary (sevenz_check held it to LC_ARC_DICT_MAX) and the
        // decoder's tables beside it.
        const size_t cap = (size_t)(dict_of(f) + LC_LZMA_DEC_EXTRA);
        lc_lzma_ret r = LC_LZMA_OK;
        if (f->kind == K_LZMA2 && f->size >= SZ_MT_MIN) {
            // A large block whose chunks reset the dictionary runs on the cores; one without
            // (written by one thread), or a small one, on this thread as before.
            z->arc = a;
            z->base = f->packoff;
            int rc = 0;
            z->mt = lc_lzma2_mt_open(f->props[0], f->packsize, f->size, packed_read, z, lc_cores(),
                                     cap, o->cancel, &rc);
            if (rc == LC_LZMA_MEM) return arc_fail(err, errcap, "%s", ARC_T_MEM);
            if (rc != 0) return arc_fail(err, errcap, "%s", ARC_T_BAD);
            if (z->mt) ahead_open(a, z, f);
        }
        if (f->kind == K_LZMA) r = lc_lzma_init(&z->d, f->props, f->size, cap);
        if (f->kind == K_LZMA2 && !z->mt) r = lc_lzma2_init(&z->d, f->props[0], f->size, cap);
        if (r == LC_LZMA_OK && f->filter) {
            z->fb = (unsigned char *)lc_malloc(ARC_OUT);
            if (!z->fb) r = LC_LZMA_MEM;
        }
        if (r != LC_LZMA_OK) {
            stop(z);
            return arc_fail(err, errcap, "%s", r == LC_LZMA_MEM ? ARC_T_MEM : MSG_READ);
        }
        z->cur = e->folder;
        z->outpos = z->inpos = z->rawpos = 0;
        z->inat = z->inhave = 0;
        z->fat = z->fconv = z->fhave = 0;
        z->fpos = 0;
        z->x86 = 0;
        memset(z->hist, 0, sizeof z->hist);
    }
    if (z->mt) lc_lzma2_mt_cancel_flag(z->mt, o->cancel);
    unsigned char *out = a->buf + ARC_IN;
    // Up to the member's start, the output is only decoded.
    while (z->outpos < e->at) {
        const uint64_t left = e->at - z->outpos;
        if (produce(a, out, left < ARC_OUT ? (size_t)left : ARC_OUT, err, errcap) != 0) {
            stop(z);
            return -1;
        }
        if (o->cancel && o->cancel->load(std::memory_order_relaxed))
            return arc_fail(err, errcap, "%s", MSG_CANCELLED);
    }
    const uint64_t end = e->at + e->size;
    while (z->outpos < end) {
        const uint64_t left = end - z->outpos;
        const size_t n = left < ARC_OUT ? (size_t)left : ARC_OUT;
        if (produce(a, out, n, err, errcap) != 0) {
            stop(z);
            return -1;
        }
        // A sink that stops (a caller that has seen enough of a member, or a cancel) leaves
        // the decoder where it is: a later member of the block goes on from there instead
        // of decoding the block from its start again.
        if (arc_emit(a, o, out, n, err, errcap) != 0) return -1;
    }
    return 0;
}
