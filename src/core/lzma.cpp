#include "core/lzma.h"

#include <cstdlib>
#include <cstring>

#include "core/alloc.h"

// The decoder works on a window: `buf` of `bufsize` bytes with the write position `pos`.
// The one-shot functions use the caller's output as the window (it never wraps; an LZMA2
// dictionary reset moves its start up to the current byte), the streaming decoder a
// circular buffer of a multiple of 16 bytes, so that the low bits of `pos` are those of
// the byte count since the last dictionary reset, which is what the pb and lp contexts
// want. Symbols are decoded by lz_fast from input known to hold a whole symbol; at the end
// of the input lz_feed checks each symbol with lz_dry first and keeps the bytes of a
// symbol that cannot be finished yet in `tmp`.

namespace {

constexpr uint32_t kTop = 1u << 24;
// The most input one symbol can take: a match with the longest length and the farthest
// distance reads 48 bits, each at most one byte. Also the size of lc_lzma_dec::tmp.
constexpr size_t kMaxSym = 64;
static_assert(sizeof(lc_lzma_dec::tmp) == kMaxSym);

// Layout of the probability table; the literal tables (0x300 each) come last.
enum : uint32_t {
    IS_MATCH = 0,      // [state][pos state]
    IS_REP = 192,      // [state]
    IS_REPG0 = 204,    // [state]
    IS_REPG1 = 216,    // [state]
    IS_REPG2 = 228,    // [state]
    IS_REP0LONG = 240, // [state][pos state]
    SLOT = 432,        // [length state][64]
    SPEC = 688,        // reverse trees of distances below 128, indices 1..114
    ALIGN = 803,       // the low 4 bits of far distances
    LENM = 819,        // match lengths: choice, choice 2, low[16][8], mid[16][8], high[256]
    LENR = 1333,       // rep lengths, the same
    LIT = 1856,
};
constexpr uint32_t LEN_LOW = 2, LEN_MID = 130, LEN_HIGH = 258;
constexpr size_t kProbs4 = LIT + (0x300u << 4); // the table with lc + lp <= 4

enum : uint32_t {
    P_RCINIT,
    P_DATA,
    P_FINISH,
    P_DONE,
    P_CONTROL, // LZMA2 from here on
    P_U1,
    P_U2,
    P_P1,
    P_P2,
    P_PROPS,
    P_C1,
    P_C2,
    P_COPY,
};

size_t nprobs(uint32_t lc, uint32_t lp) {
    return LIT + ((size_t)0x300 << (lc + lp));
}

void reset_state(lc_lzma_dec *d) {
    size_t n = nprobs(d->lc, d->lp);
    for (size_t i = 0; i < n; i++) d->probs[i] = 1024;
    d->state = d->rep0 = d->rep1 = d->rep2 = d->rep3 = 0;
}

void reset_rc(lc_lzma_dec *d) {
    d->range = 0xFFFFFFFFu;
    d->code = 0;
    d->init = 5;
    d->tmpn = 0;
    d->remain = 0;
}

// Copies `n` (>= 1) bytes from `dist` bytes back to `pos`; the source may wrap around the
// circular window, the destination does not.
inline void copy_match(unsigned char *buf, size_t bufsize, size_t pos, size_t dist, size_t n) {
    size_t src = pos >= dist ? pos - dist : pos + bufsize - dist;
    unsigned char *o = buf + pos;
    if (n <= bufsize - src) {
        const unsigned char *s = buf + src;
        if (n >= 32 && (s + n <= o || o + n <= s)) {
            memcpy(o, s, n);
        } else {
            // Forward byte by byte: an overlapping source repeats what was just written.
            do *o++ = *s++;
            while (--n);
        }
    } else {
        do {
            *o++ = buf[src];
            if (++src == bufsize) src = 0;
        } while (--n);
    }
}

// The range decoder in local variables `range`, `code` and `in`.
#define NORM                                                                                       \
    if (range < kTop) {                                                                            \
        range <<= 8;                                                                               \
        code = (code << 8) | *in++;                                                                \
    }
// One bit with the adaptive probability at `p` into `b`.
#define BIT(p, b)                                                                                  \
    do {                                                                                           \
        uint16_t *p_ = (p);                                                                        \
        NORM;                                                                                      \
        uint32_t v_ = *p_, bound_ = (range >> 11) * v_;                                            \
        if (code < bound_) {                                                                       \
            range = bound_;                                                                        \
            *p_ = (uint16_t)(v_ + ((2048 - v_) >> 5));                                             \
            b = 0;                                                                                 \
        } else {                                                                                   \
            range -= bound_;                                                                       \
            code -= bound_;                                                                        \
            *p_ = (uint16_t)(v_ - (v_ >> 5));                                                      \
            b = 1;                                                                                 \
        }                                                                                          \
    } while (0)
// A bit tree of `n` levels, most significant bit first: `sym` ends in [1 << n, 2 << n).
#define TREE(p, n, sym)                                                                            \
    do {                                                                                           \
        uint16_t *t_ = (p);                                                                        \
        sym = 1;                                                                                   \
        for (int i_ = 0; i_ < (n); i_++) {                                                         \
            uint32_t b_;                                                                           \
            BIT(t_ + sym, b_);                                                                     \
            sym = (sym << 1) | b_;                                                                 \
        }                                                                                          \
    } while (0)
// A length (0..271, to which the minimum match of 2 is added later) with the coder at `p`.
#define LEN(p, len)                                                                                \
    do {                                                                                           \
        uint16_t *l_ = (p);                                                                        \
        uint32_t c_;                                                                               \
        BIT(l_, c_);                                                                               \
        if (!c_) {                                                                                 \
            TREE(l_ + LEN_LOW + (ps << 3), 3, len);                                                \
            len -= 8;                                                                              \
        } else {                                                                                   \
            BIT(l_ + 1, c_);                                                                       \
            if (!c_) {                                                                             \
                TREE(l_ + LEN_MID + (ps << 3), 3, len);                                            \
            } else {                                                                               \
                TREE(l_ + LEN_HIGH, 8, len);                                                       \
                len -= 256 - 16;                                                                   \
            }                                                                                      \
        }                                                                                          \
    } while (0)

// Decodes symbols into the window until `pos` reaches `limit` (<= bufsize) or the input
// position passes `insafe`; the input must hold kMaxSym bytes from every position up to
// `insafe`. A match cut by the limit leaves its rest in `remain`. 1 after an end marker,
// -1 on a distance beyond the dictionary, else 0.
int lz_fast(lc_lzma_dec *d, const unsigned char **pin, const unsigned char *insafe, size_t limit) {
    uint16_t *const pr = d->probs;
    unsigned char *const buf = d->buf;
    const size_t bufsize = d->bufsize;
    const uint32_t lc = d->lc, lpmask = (1u << d->lp) - 1, pbmask = (1u << d->pb) - 1;
    const uint32_t dictcap = d->dictcap;
    const bool full = d->full != 0;
    const unsigned char *in = *pin;
    uint32_t range = d->range, code = d->code, state = d->state;
    uint32_t rep0 = d->rep0, rep1 = d->rep1, rep2 = d->rep2, rep3 = d->rep3;
    size_t pos = d->pos;
    uint32_t remain = 0;
    uint32_t prev = pos ? buf[pos - 1] : full ? buf[bufsize - 1] : 0;
    int ret = 0;
    while (pos < limit && in <= insafe) {
        const uint32_t ps = (uint32_t)pos & pbmask;
        uint32_t b, len;
        BIT(pr + IS_MATCH + (state << 4) + ps, b);
        if (!b) {
            uint16_t *lit =
                pr + LIT + 0x300 * ((((uint32_t)pos & lpmask) << lc) + (prev >> (8 - lc)));
            uint32_t sym = 1;
            if (state >= 7) {
                // After a match the literal is coded against the byte the match would
                // have continued with, for as long as their bits agree.
                const size_t dist = (size_t)rep0 + 1;
                uint32_t mb = buf[pos >= dist ? pos - dist : pos + bufsize - dist];
                do {
                    const uint32_t mbit = (mb >> 7) & 1;
                    mb <<= 1;
                    BIT(lit + 0x100 + (mbit << 8) + sym, b);
                    sym = (sym << 1) | b;
                    if (mbit != b) break;
                } while (sym < 0x100);
            }
            while (sym < 0x100) {
                BIT(lit + sym, b);
                sym = (sym << 1) | b;
            }
            prev = sym & 0xFF;
            buf[pos++] = (unsigned char)prev;
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            continue;
        }
        // The distances a match may reach: what the window holds since the last reset.
        const uint32_t reach = full ? dictcap : pos < dictcap ? (uint32_t)pos : dictcap;
        BIT(pr + IS_REP + state, b);
        if (!b) {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            LEN(pr + LENM, len);
            state = state < 7 ? 7 : 10;
            uint32_t slot;
            TREE(pr + SLOT + ((len < 3 ? len : 3) << 6), 6, slot);
            slot -= 64;
            if (slot < 4) {
                rep0 = slot;
            } else {
                const uint32_t nd = (slot >> 1) - 1;
                uint32_t dist = (2 | (slot & 1)) << nd;
                uint32_t m = 1;
                if (slot < 14) {
                    uint16_t *rp = pr + SPEC + dist - slot;
                    for (uint32_t i = 0; i < nd; i++) {
                        BIT(rp + m, b);
                        m = (m << 1) | b;
                        dist |= b << i;
                    }
                } else {
                    uint32_t v = 0;
                    for (uint32_t i = nd - 4; i; i--) {
                        NORM;
                        range >>= 1;
                        const uint32_t t = code >= range;
                        code -= range & (0u - t);
                        v = (v << 1) | t;
                    }
                    dist += v << 4;
                    for (uint32_t i = 0; i < 4; i++) {
                        BIT(pr + ALIGN + m, b);
                        m = (m << 1) | b;
                        dist |= b << i;
                    }
                    if (dist == 0xFFFFFFFFu) {
                        ret = 1;
                        break;
                    }
                }
                rep0 = dist;
            }
            if (rep0 >= reach) {
                ret = -1;
                break;
            }
        } else {
            BIT(pr + IS_REPG0 + state, b);
            if (!b) {
                BIT(pr + IS_REP0LONG + (state << 4) + ps, b);
                if (!b) {
                    if (rep0 >= reach) {
                        ret = -1;
                        break;
                    }
                    state = state < 7 ? 9 : 11;
                    const size_t dist = (size_t)rep0 + 1;
                    prev = buf[pos >= dist ? pos - dist : pos + bufsize - dist];
                    buf[pos++] = (unsigned char)prev;
                    continue;
                }
            } else {
                uint32_t dist;
                BIT(pr + IS_REPG1 + state, b);
                if (!b) {
                    dist = rep1;
                } else {
                    BIT(pr + IS_REPG2 + state, b);
                    if (!b) {
                        dist = rep2;
                    } else {
                        dist = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = dist;
            }
            LEN(pr + LENR, len);
            state = state < 7 ? 8 : 11;
            if (rep0 >= reach) {
                ret = -1;
                break;
            }
        }
        size_t n = (size_t)len + 2;
        if (n > limit - pos) {
            remain = (uint32_t)(n - (limit - pos));
            n = limit - pos;
        }
        copy_match(buf, bufsize, pos, (size_t)rep0 + 1, n);
        pos += n;
        prev = buf[pos - 1];
    }
    *pin = in;
    d->range = range;
    d->code = code;
    d->state = state;
    d->rep0 = rep0;
    d->rep1 = rep1;
    d->rep2 = rep2;
    d->rep3 = rep3;
    d->pos = pos;
    d->remain = remain;
    return ret;
}

#undef LEN
#undef TREE
#undef BIT
#undef NORM

// The same walk as lz_fast over one symbol, changing nothing: true when the `n` bytes at
// `p` hold the whole symbol.
#define DNORM                                                                                      \
    if (range < kTop) {                                                                            \
        if (p == end) return false;                                                                \
        range <<= 8;                                                                               \
        code = (code << 8) | *p++;                                                                 \
    }
#define DBIT(prob, b)                                                                              \
    do {                                                                                           \
        DNORM;                                                                                     \
        uint32_t bound_ = (range >> 11) * (prob);                                                  \
        if (code < bound_) {                                                                       \
            range = bound_;                                                                        \
            b = 0;                                                                                 \
        } else {                                                                                   \
            range -= bound_;                                                                       \
            code -= bound_;                                                                        \
            b = 1;                                                                                 \
        }                                                                                          \
    } while (0)
#define DTREE(t, n, sym)                                                                           \
    do {                                                                                           \
        sym = 1;                                                                                   \
        for (int i_ = 0; i_ < (n); i_++) {                                                         \
            uint32_t b_;                                                                           \
            DBIT((t)[sym], b_);                                                                    \
            sym = (sym << 1) | b_;                                                                 \
        }                                                                                          \
    } while (0)
#define DLEN(l, len)                                                                               \
    do {                                                                                           \
        uint32_t c_;                                                                               \
        DBIT((l)[0], c_);                                                                          \
        if (!c_) {                                                                                 \
            DTREE((l) + LEN_LOW + (ps << 3), 3, len);                                              \
            len -= 8;                                                                              \
        } else {                                                                                   \
            DBIT((l)[1], c_);                                                                      \
            if (!c_) {                                                                             \
                DTREE((l) + LEN_MID + (ps << 3), 3, len);                                          \
            } else {                                                                               \
                DTREE((l) + LEN_HIGH, 8, len);                                                     \
                len -= 256 - 16;                                                                   \
            }                                                                                      \
        }                                                                                          \
    } while (0)

bool lz_dry(const lc_lzma_dec *d, const unsigned char *p, size_t n) {
    const unsigned char *const end = p + n;
    const uint16_t *const pr = d->probs;
    const size_t pos = d->pos;
    const uint32_t ps = (uint32_t)pos & ((1u << d->pb) - 1);
    const uint32_t state = d->state;
    uint32_t range = d->range, code = d->code, b, len;
    DBIT(pr[IS_MATCH + (state << 4) + ps], b);
    if (!b) {
        const uint32_t prev = pos ? d->buf[pos - 1] : d->full ? d->buf[d->bufsize - 1] : 0;
        const uint16_t *lit =
            pr + LIT +
            0x300 * ((((uint32_t)pos & ((1u << d->lp) - 1)) << d->lc) + (prev >> (8 - d->lc)));
        uint32_t sym = 1;
        if (state >= 7) {
            const size_t dist = (size_t)d->rep0 + 1;
            uint32_t mb = d->buf[pos >= dist ? pos - dist : pos + d->bufsize - dist];
            do {
                const uint32_t mbit = (mb >> 7) & 1;
                mb <<= 1;
                DBIT(lit[0x100 + (mbit << 8) + sym], b);
                sym = (sym << 1) | b;
                if (mbit != b) break;
            } while (sym < 0x100);
        }
        while (sym < 0x100) {
            DBIT(lit[sym], b);
            sym = (sym << 1) | b;
        }
        return true;
    }
    DBIT(pr[IS_REP + state], b);
    if (!b) {
        DLEN(pr + LENM, len);
        uint32_t slot;
        DTREE(pr + SLOT + ((len < 3 ? len : 3) << 6), 6, slot);
        slot -= 64;
        if (slot >= 4) {
            const uint32_t nd = (slot >> 1) - 1;
            const uint32_t dist = (2 | (slot & 1)) << nd;
            uint32_t m = 1;
            if (slot < 14) {
                for (uint32_t i = 0; i < nd; i++) {
                    DBIT(pr[SPEC + dist - slot + m], b);
                    m = (m << 1) | b;
                }
            } else {
                for (uint32_t i = nd - 4; i; i--) {
                    DNORM;
                    range >>= 1;
                    if (code >= range) code -= range;
                }
                for (uint32_t i = 0; i < 4; i++) {
                    DBIT(pr[ALIGN + m], b);
                    m = (m << 1) | b;
                }
            }
        }
        return true;
    }
    DBIT(pr[IS_REPG0 + state], b);
    if (!b) {
        DBIT(pr[IS_REP0LONG + (state << 4) + ps], b);
        if (!b) return true;
    } else {
        DBIT(pr[IS_REPG1 + state], b);
        if (b) DBIT(pr[IS_REPG2 + state], b);
    }
    DLEN(pr + LENR, len);
    return true;
}

#undef DLEN
#undef DTREE
#undef DBIT
#undef DNORM

// Decodes into the window until `pos` reaches `limit`, taking input from in[0, inlen):
// stops early only when all of the input is taken (the start of an unfinished symbol then
// waits in `tmp`) or at an end marker. 1 after an end marker, -1 on corrupt data, else 0.
int lz_feed(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used, size_t limit) {
    size_t ip = 0;
    int r = 0;
    while (d->pos < limit) {
        if (d->remain) {
            size_t n = limit - d->pos;
            if (n > d->remain) n = d->remain;
            copy_match(d->buf, d->bufsize, d->pos, (size_t)d->rep0 + 1, n);
            d->pos += n;
            d->remain -= (uint32_t)n;
            continue;
        }
        if (d->tmpn == 0 && inlen - ip >= kMaxSym) {
            const unsigned char *p = in + ip;
            r = lz_fast(d, &p, in + inlen - kMaxSym, limit);
            ip = (size_t)(p - in);
            if (r) break;
            continue;
        }
        // Near the end of the input: one symbol at a time from `tmp`, once it is known to
        // be complete there.
        const size_t t0 = d->tmpn;
        size_t f = kMaxSym - t0;
        if (f > inlen - ip) f = inlen - ip;
        if (f) memcpy(d->tmp + t0, in + ip, f);
        ip += f;
        d->tmpn += (uint32_t)f;
        if (d->tmpn < kMaxSym && !lz_dry(d, d->tmp, d->tmpn)) break;
        const unsigned char *p = d->tmp;
        r = lz_fast(d, &p, d->tmp, d->pos + 1);
        const size_t c = (size_t)(p - d->tmp);
        if (c >= t0) {
            // What the symbol left over came from this call's input: give it back.
            ip -= d->tmpn - c;
            d->tmpn = 0;
        } else {
            memmove(d->tmp, d->tmp + c, d->tmpn - c);
            d->tmpn -= (uint32_t)c;
        }
        if (r) break;
    }
    *used = ip;
    return r;
}

// Reads the range coder's first bytes: 1 when it is ready, 0 when more are needed (all of
// the input taken), -1 when they are invalid.
int rc_start(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used) {
    size_t i = 0;
    int r = 1;
    while (d->init && i < inlen) {
        const unsigned char c = in[i++];
        if (d->init == 5 && c != 0) {
            r = -1;
            break;
        }
        d->code = (d->code << 8) | c;
        d->init--;
    }
    *used = i;
    if (r < 0) return -1;
    if (d->init) return 0;
    return d->code == 0xFFFFFFFFu ? -1 : 1;
}

size_t smaller(size_t a, uint64_t b) {
    return b < a ? (size_t)b : a;
}

// Advances an LZMA1 stream, making at most `room` bytes at `pos` (room <= bufsize - pos).
// 1 at the end of the stream, -1 on corrupt data, 0 when it needs input or room.
int lzma1_step(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used, size_t room,
               size_t *made) {
    const size_t start = d->pos;
    size_t ip = 0;
    int r = 0;
    for (;;) {
        if (d->left == 0) d->phase = P_DONE;
        if (d->phase == P_DONE) {
            r = 1;
            break;
        }
        if (d->phase == P_RCINIT) {
            size_t u;
            r = rc_start(d, in + ip, inlen - ip, &u);
            ip += u;
            if (r <= 0) break;
            r = 0;
            d->phase = P_DATA;
            continue;
        }
        if (d->phase == P_FINISH) {
            // After the end marker the coder's last byte and a code of zero.
            if (d->range < kTop) {
                if (ip == inlen) break;
                d->range <<= 8;
                d->code = (d->code << 8) | in[ip++];
            }
            if (d->code != 0) {
                r = -1;
                break;
            }
            d->phase = P_DONE;
            continue;
        }
        const size_t want = smaller(room - (d->pos - start), d->left);
        if (want == 0) break;
        const size_t p0 = d->pos;
        size_t u;
        r = lz_feed(d, in + ip, inlen - ip, &u, p0 + want);
        ip += u;
        if (d->left != lc_lzma_unknown) d->left -= d->pos - p0;
        if (r < 0) break;
        if (r == 1) {
            if (d->left != lc_lzma_unknown) {
                r = -1; // an end marker before the known size
                break;
            }
            r = 0;
            d->phase = P_FINISH;
            continue;
        }
        if (d->pos - p0 < want) break;
    }
    *used = ip;
    *made = d->pos - start;
    return r;
}

// A dictionary reset: the window starts over (the one-shot window at the current byte).
void restart_window(lc_lzma_dec *d) {
    if (!d->owned) {
        d->buf += d->pos;
        d->bufsize -= d->pos;
        if (d->dictcap > d->bufsize) d->dictcap = (uint32_t)d->bufsize;
    }
    d->pos = 0;
    d->full = 0;
}

// The same for an LZMA2 stream: chunk headers, uncompressed chunks and LZMA chunks. It
// returns before a dictionary reset once it has made output, so that what it made is
// always the `made` bytes before `pos`.
int lzma2_step(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used, size_t room,
               size_t *made) {
    size_t start = d->pos;
    size_t ip = 0;
    int r = 0;
    for (;;) {
        // At the known size the stream ends, after the checks of a chunk ending there.
        if (d->left == 0 && d->phase != P_FINISH) d->phase = P_DONE;
        switch (d->phase) {
        case P_DONE:
            r = 1;
            goto out;
        case P_CONTROL: {
            if (ip == inlen) goto out;
            const uint32_t c = in[ip];
            if (c == 0) {
                ip++;
                // With a known size, an end before it is an error.
                r = d->left == lc_lzma_unknown ? 1 : -1;
                d->phase = P_DONE;
                goto out;
            }
            const bool reset = c == 1 || c >= 0xE0;
            // `need`: 2 before the first dictionary reset, 1 until properties follow one.
            if ((c > 2 && c < 0x80) || (!reset && d->need == 2) ||
                (c >= 0x80 && c < 0xC0 && d->need)) {
                r = -1;
                goto out;
            }
            if (reset) {
                if (d->pos != start) goto out;
                restart_window(d);
                start = 0;
                d->need = 1;
            }
            ip++;
            d->control = c;
            d->phase = c >= 0x80 ? P_U1 : P_C1;
            break;
        }
        case P_C1:
        case P_C2:
        case P_U1:
        case P_U2:
        case P_P1:
        case P_P2:
        case P_PROPS: {
            if (ip == inlen) goto out;
            const uint32_t c = in[ip++];
            switch (d->phase) {
            case P_C1:
                d->usize = c << 8;
                d->phase = P_C2;
                break;
            case P_C2:
                d->usize += c + 1;
                d->phase = P_COPY;
                break;
            case P_U1:
                d->usize = (d->control & 0x1F) << 16 | c << 8;
                d->phase = P_U2;
                break;
            case P_U2:
                d->usize += c + 1;
                d->phase = P_P1;
                break;
            case P_P1:
                d->psize = c << 8;
                d->phase = P_P2;
                break;
            case P_P2:
                d->psize += c + 1;
                d->phase = d->control >= 0xC0 ? P_PROPS : P_RCINIT;
                break;
            default: // P_PROPS
                if (c >= 225 || c % 9 + c / 9 % 5 > 4) {
                    r = -1;
                    goto out;
                }
                d->lc = c % 9;
                d->lp = c / 9 % 5;
                d->pb = c / 45;
                d->need = 0;
                d->phase = P_RCINIT;
                break;
            }
            if (d->phase == P_RCINIT) {
                if (d->control >= 0xA0) reset_state(d);
                reset_rc(d);
            }
            break;
        }
        case P_COPY: {
            size_t n = smaller(smaller(inlen - ip, d->usize), d->left);
            n = smaller(n, room - (d->pos - start));
            if (n == 0) goto out;
            memcpy(d->buf + d->pos, in + ip, n);
            d->pos += n;
            ip += n;
            d->usize -= (uint32_t)n;
            if (d->left != lc_lzma_unknown) d->left -= n;
            if (d->usize == 0) d->phase = P_CONTROL;
            break;
        }
        case P_RCINIT: {
            size_t u;
            r = rc_start(d, in + ip, smaller(inlen - ip, d->psize), &u);
            ip += u;
            d->psize -= (uint32_t)u;
            if (r < 0) goto out;
            if (r == 0) {
                if (d->psize == 0) r = -1;
                goto out;
            }
            r = 0;
            d->phase = P_DATA;
            break;
        }
        case P_DATA: {
            const size_t want = smaller(smaller(room - (d->pos - start), d->usize), d->left);
            if (want == 0) goto out;
            const size_t p0 = d->pos;
            size_t u;
            r = lz_feed(d, in + ip, smaller(inlen - ip, d->psize), &u, p0 + want);
            ip += u;
            d->psize -= (uint32_t)u;
            const size_t got = d->pos - p0;
            d->usize -= (uint32_t)got;
            if (d->left != lc_lzma_unknown) d->left -= got;
            if (r != 0) { // an end marker has no place in a chunk
                r = -1;
                goto out;
            }
            if (d->usize == 0) {
                if (d->remain) {
                    r = -1; // a match running past the chunk
                    goto out;
                }
                d->phase = P_FINISH;
            } else if (got < want) {
                if (d->psize == 0) r = -1; // the chunk's data ends inside a symbol
                goto out;
            }
            break;
        }
        case P_FINISH: {
            // The chunk ends with the coder's last byte and a code of zero.
            if (d->range < kTop) {
                if (d->psize == 0) {
                    r = -1;
                    goto out;
                }
                if (ip == inlen) goto out;
                d->range <<= 8;
                d->code = (d->code << 8) | in[ip++];
                d->psize--;
            }
            if (d->psize != 0 || d->code != 0) {
                r = -1;
                goto out;
            }
            d->phase = P_CONTROL;
            break;
        }
        }
    }
out:
    *used = ip;
    *made = d->pos - start;
    return r;
}

// The one-shot window over the caller's output.
void setup_oneshot(lc_lzma_dec *d, uint16_t *probs, uint32_t dictsize, unsigned char *out,
                   size_t outlen) {
    memset(d, 0, sizeof *d);
    d->probs = probs;
    d->buf = out;
    d->bufsize = outlen;
    d->left = outlen;
    d->dictcap = outlen < dictsize ? (uint32_t)outlen : dictsize;
}

// Allocates the streaming dictionary and the probability table within `memcap`.
int setup_stream(lc_lzma_dec *d, uint32_t dictsize, uint64_t outsize, size_t probs, size_t memcap) {
    uint64_t size = dictsize < outsize ? dictsize : outsize;
    size = (size + 15) & ~(uint64_t)15;
    if (size == 0) size = 16;
    if (size + probs * 2 > memcap || size > SIZE_MAX) return -2;
    d->buf = (unsigned char *)lc_malloc((size_t)size);
    d->probs = (uint16_t *)lc_malloc(probs * 2);
    if (!d->buf || !d->probs) {
        free(d->buf);
        free(d->probs);
        d->buf = nullptr;
        d->probs = nullptr;
        return -2;
    }
    d->bufsize = (size_t)size;
    d->dictcap = size < dictsize ? (uint32_t)size : dictsize;
    d->left = outsize;
    d->owned = 1;
    return 0;
}

} // namespace

int lc_lzma_raw(const unsigned char props[5], const unsigned char *in, size_t inlen,
                unsigned char *out, size_t outlen) {
    if (props[0] >= 225) return -1;
    if (outlen == 0) return 0;
    const uint32_t lc = props[0] % 9, lp = props[0] / 9 % 5;
    uint16_t local[kProbs4];
    uint16_t *heap = nullptr;
    if (lc + lp > 4) {
        heap = (uint16_t *)lc_malloc(nprobs(lc, lp) * 2);
        if (!heap) return -1;
    }
    lc_lzma_dec d;
    setup_oneshot(&d, heap ? heap : local, lc_lzma_dict_size(props), out, outlen);
    d.lc = lc;
    d.lp = lp;
    d.pb = props[0] / 45;
    d.phase = P_RCINIT;
    reset_state(&d);
    reset_rc(&d);
    size_t used, made;
    const int r = lzma1_step(&d, in, inlen, &used, outlen, &made);
    free(heap);
    return r == 1 ? 0 : -1;
}

int lc_lzma2_raw(unsigned char dictprop, const unsigned char *in, size_t inlen, unsigned char *out,
                 size_t outlen) {
    if (dictprop > LC_LZMA2_DICT_MAX_PROP) return -1;
    if (outlen == 0) return 0;
    uint16_t probs[kProbs4];
    lc_lzma_dec d;
    setup_oneshot(&d, probs, lc_lzma2_dict_size(dictprop), out, outlen);
    d.lzma2 = 1;
    d.phase = P_CONTROL;
    d.need = 2;
    size_t ip = 0;
    int r;
    for (;;) {
        size_t used, made;
        r = lzma2_step(&d, in + ip, inlen - ip, &used, d.bufsize - d.pos, &made);
        ip += used;
        if (r != 0 || (used == 0 && made == 0)) break;
    }
    return r == 1 ? 0 : -1;
}

int lc_lzma_init(lc_lzma_dec *d, const unsigned char props[5], uint64_t outsize, size_t memcap) {
    memset(d, 0, sizeof *d);
    if (props[0] >= 225) return -1;
    d->lc = props[0] % 9;
    d->lp = props[0] / 9 % 5;
    d->pb = props[0] / 45;
    const int r = setup_stream(d, lc_lzma_dict_size(props), outsize, nprobs(d->lc, d->lp), memcap);
    if (r) return r;
    d->phase = P_RCINIT;
    reset_state(d);
    reset_rc(d);
    return 0;
}

int lc_lzma2_init(lc_lzma_dec *d, unsigned char dictprop, uint64_t outsize, size_t memcap) {
    memset(d, 0, sizeof *d);
    if (dictprop > LC_LZMA2_DICT_MAX_PROP) return -1;
    const int r = setup_stream(d, lc_lzma2_dict_size(dictprop), outsize, kProbs4, memcap);
    if (r) return r;
    d->lzma2 = 1;
    d->phase = P_CONTROL;
    d->need = 2;
    return 0;
}

int lc_lzma_run(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used,
                unsigned char *out, size_t outlen, size_t *made) {
    size_t ip = 0, op = 0;
    int r = d->err ? -1 : d->buf ? 0 : -1;
    while (r == 0) {
        size_t room = outlen - op;
        if (room > d->bufsize - d->pos) room = d->bufsize - d->pos;
        size_t u, m;
        r = d->lzma2 ? lzma2_step(d, in + ip, inlen - ip, &u, room, &m)
                     : lzma1_step(d, in + ip, inlen - ip, &u, room, &m);
        if (m) memcpy(out + op, d->buf + d->pos - m, m);
        ip += u;
        op += m;
        if (d->pos == d->bufsize) {
            d->pos = 0;
            d->full = 1;
        }
        if (u == 0 && m == 0) break;
    }
    if (r < 0) d->err = 1;
    *used = ip;
    *made = op;
    return r;
}

void lc_lzma_free(lc_lzma_dec *d) {
    if (d->owned) {
        free(d->buf);
        free(d->probs);
    }
    memset(d, 0, sizeof *d);
}
