#include "core/lzma.h"

#include <cstdlib>
#include <cstring>

#include "core/alloc.h"

// LZMA in brief, in the terms of the LZMA SDK and xz. The stream is one range-coded
// sequence of bits, each decoded with an adaptive probability chosen by what came before:
// the state (what kinds of symbol the last few were), the position in the output (its low
// pb bits), the byte before (its high lc bits, for literals), a bit tree's path so far. A
// symbol is a literal (one byte), a match (a length and a distance back into the window),
// or a rep (a length and one of the four distances used last); a short rep is one byte at
// the last distance. An end marker is a match with the distance 0xFFFFFFFF.
//
// The decoder works on a window: `buf` of `bufsize` bytes with the write position `pos`.
// The one-shot functions use the caller's output as the window (it never wraps; an LZMA2
// dictionary reset moves its start up to the current byte), the streaming decoder a
// circular buffer of a multiple of 16 bytes, so that the low bits of `pos` are those of
// the byte count since the last dictionary reset, which is what the pb and lp contexts
// want. Symbols are decoded by lz_fast from input known to hold a whole symbol; at the end
// of the input lz_feed checks each symbol with lz_dry first and keeps the bytes of a
// symbol that cannot be finished yet in `tmp`.

namespace {

// Whose window a decoder writes (lc_lzma_dec::owned): the caller's output (one shot, no
// wrap), its own circular dictionary, or a circular one the caller lends (lc_lzma2_over).
constexpr uint32_t OWNED_NOT = 0, OWNED_HERE = 1, OWNED_BY_CALLER = 2;

// ---------------------------------------------------------------------------------------
// The range coder

// The range is renormalised (one more input byte shifted in) whenever it falls below this.
constexpr uint32_t RC_TOP = 1u << 24;
// Probabilities are PROB_BITS-bit fractions of one, starting at one half; each bit moves
// its probability 1/32 of the way towards what was seen.
constexpr uint32_t PROB_BITS = 11;
constexpr uint16_t PROB_INIT = 1u << (PROB_BITS - 1);
constexpr uint32_t MOVE_BITS = 5;
// The range coder's first bytes: a zero, then the 32-bit starting code.
constexpr uint32_t RC_INIT_BYTES = 5;
// The most input one symbol can take: a match with the longest length and the farthest
// distance reads 48 bits, each at most one byte. Also the size of lc_lzma_dec::tmp.
constexpr size_t kMaxSym = 64;
static_assert(sizeof(lc_lzma_dec::tmp) == kMaxSym);

// ---------------------------------------------------------------------------------------
// The state: what the last symbols were, in twelve classes. The first seven follow a
// literal, the other five a match, a rep or a short rep. After a match, a literal is coded
// against the byte the match would have continued with (the "matched" literal), and
// every decision's probability is kept apart for each state.

enum : uint32_t {
    STATE_LIT_LIT,
    STATE_MATCH_LIT_LIT,
    STATE_REP_LIT_LIT,
    STATE_SHORTREP_LIT_LIT,
    STATE_MATCH_LIT,
    STATE_REP_LIT,
    STATE_SHORTREP_LIT,
    STATE_LIT_MATCH,
    STATE_LIT_LONGREP,
    STATE_LIT_SHORTREP,
    STATE_NONLIT_MATCH,
    STATE_NONLIT_REP,
    STATES
};
constexpr uint32_t LIT_STATES = 7; // states whose last symbol was a literal

constexpr bool is_literal_state(uint32_t state) {
    return state < LIT_STATES;
}
// A literal: three literals in a row forget what came before them; otherwise the
// oldest symbol of the class drops out.
constexpr uint32_t update_literal(uint32_t state) {
    return state <= STATE_SHORTREP_LIT_LIT ? STATE_LIT_LIT
           : state <= STATE_LIT_SHORTREP   ? state - 3
                                           : state - 6;
}
constexpr uint32_t update_match(uint32_t state) {
    return is_literal_state(state) ? STATE_LIT_MATCH : STATE_NONLIT_MATCH;
}
constexpr uint32_t update_rep(uint32_t state) {
    return is_literal_state(state) ? STATE_LIT_LONGREP : STATE_NONLIT_REP;
}
constexpr uint32_t update_short_rep(uint32_t state) {
    return is_literal_state(state) ? STATE_LIT_SHORTREP : STATE_NONLIT_REP;
}
static_assert(update_literal(STATE_NONLIT_REP) == STATE_REP_LIT);
static_assert(update_literal(STATE_LIT_MATCH) == STATE_MATCH_LIT);

// ---------------------------------------------------------------------------------------
// The probability table: every adaptive probability in one block of uint16_t, each part
// placed after the one before, the literal coders last because their number depends on
// lc + lp. The layout is the LZMA SDK's, so its total is LzmaDec.c's too.

constexpr uint32_t POS_BITS_MAX = 4; // pb and lp are at most 4
constexpr uint32_t POS_STATES_MAX = 1u << POS_BITS_MAX;

// A length: a choice bit, a second choice bit, then a tree of 3 bits per position state
// (lengths 2-9), another of 3 bits per position state (10-17), or one of 8 bits (18-273).
constexpr uint32_t LEN_LOW_BITS = 3, LEN_MID_BITS = 3, LEN_HIGH_BITS = 8;
constexpr uint32_t LEN_LOW_SYMBOLS = 1u << LEN_LOW_BITS, LEN_MID_SYMBOLS = 1u << LEN_MID_BITS;
constexpr uint32_t LEN_CHOICE = 0, LEN_CHOICE2 = 1;
constexpr uint32_t LEN_LOW = 2;
constexpr uint32_t LEN_MID = LEN_LOW + (POS_STATES_MAX << LEN_LOW_BITS);
constexpr uint32_t LEN_HIGH = LEN_MID + (POS_STATES_MAX << LEN_MID_BITS);
constexpr uint32_t LEN_CODER = LEN_HIGH + (1u << LEN_HIGH_BITS);
constexpr uint32_t MATCH_LEN_MIN = 2;

// A distance: a 6-bit slot chosen by the length (lengths of 5 and more share the last
// coder); slots 0-3 are the distance itself; a slot below END_POS_MODEL_INDEX adds bits
// read by a reverse tree of its own; a higher slot adds direct bits (a probability of one
// half, no model) and then ALIGN_BITS bits by one shared reverse tree.
constexpr uint32_t LEN_TO_POS_STATES = 4;
constexpr uint32_t POS_SLOT_BITS = 6;
constexpr uint32_t START_POS_MODEL_INDEX = 4;
constexpr uint32_t END_POS_MODEL_INDEX = 14;
constexpr uint32_t FULL_DISTANCES = 1u << (END_POS_MODEL_INDEX >> 1);
constexpr uint32_t ALIGN_BITS = 4;
// A literal: 0x300 probabilities, a tree of 8 bits (0x100) and the matched tree of two
// halves (0x200), for each of 1 << (lc + lp) contexts.
constexpr uint32_t LIT_CODER = 0x300;

enum : uint32_t {
    IS_MATCH = 0,                                       // [state][pos state]
    IS_REP = IS_MATCH + (STATES << POS_BITS_MAX),       // [state]
    IS_REPG0 = IS_REP + STATES,                         // [state]
    IS_REPG1 = IS_REPG0 + STATES,                       // [state]
    IS_REPG2 = IS_REPG1 + STATES,                       // [state]
    IS_REP0LONG = IS_REPG2 + STATES,                    // [state][pos state]
    SLOT = IS_REP0LONG + (STATES << POS_BITS_MAX),      // [length state][64]
    SPEC = SLOT + (LEN_TO_POS_STATES << POS_SLOT_BITS), // the reverse trees of slots 4-13
    ALIGN = SPEC + FULL_DISTANCES - END_POS_MODEL_INDEX,
    LENM = ALIGN + (1u << ALIGN_BITS), // match lengths
    LENR = LENM + LEN_CODER,           // rep lengths
    LIT = LENR + LEN_CODER,            // the literal coders
};
static_assert(LIT == 1846, "the fixed part of the table is the LZMA SDK's (LZMA_BASE_SIZE)");
constexpr size_t kProbs4 = LIT + (LIT_CODER << 4); // the table with lc + lp <= 4

size_t nprobs(uint32_t lc, uint32_t lp) {
    return LIT + ((size_t)LIT_CODER << (lc + lp));
}

// ---------------------------------------------------------------------------------------
// What the decoder waits for next (lc_lzma_dec::seq). An LZMA1 stream is SEQ_RC_INIT,
// SEQ_LZMA, then SEQ_RC_END after an end marker, then SEQ_END. An LZMA2 stream is chunks,
// each opened by a header read a byte at a time: the control byte, then for an
// uncompressed chunk its size and its bytes, for an LZMA chunk its unpacked and packed
// sizes, maybe a properties byte, and the LZMA1 sequence over its packed bytes.

enum : uint32_t {
    SEQ_RC_INIT, // the range coder's first RC_INIT_BYTES bytes
    SEQ_LZMA,    // LZMA symbols
    SEQ_RC_END,  // the range coder's last byte, then a code of zero
    SEQ_END,     // nothing: the stream has ended
    // LZMA2 from here on
    SEQ_CONTROL, // a chunk's control byte, or the end byte 0x00
    SEQ_UNPACKED_1,
    SEQ_UNPACKED_2, // an LZMA chunk's unpacked size - 1, bits 15-8, 7-0
    SEQ_PACKED_1,
    SEQ_PACKED_2,   // its packed size - 1
    SEQ_PROPERTIES, // its new lc, lp and pb
    SEQ_COPY_SIZE_1,
    SEQ_COPY_SIZE_2, // an uncompressed chunk's size - 1
    SEQ_COPY,        // its bytes
};

// The LZMA2 control byte: 0x00 ends the stream; 0x01 and 0x02 open an uncompressed chunk,
// with and without a dictionary reset; 0x80 and above an LZMA chunk, whose bits 0-4 are
// bits 16-20 of its unpacked size and whose bits 5-6 say what is reset before it.
constexpr uint32_t L2_END = 0x00, L2_COPY_RESET = 0x01, L2_COPY = 0x02, L2_LZMA = 0x80;
constexpr uint32_t L2_RESET_STATE = 0xA0; // and above: the state and probabilities
constexpr uint32_t L2_NEW_PROPS = 0xC0;   // and above: that, with new properties
constexpr uint32_t L2_RESET_DICT = 0xE0;  // and above: all of that and the dictionary
constexpr uint32_t L2_USIZE_HIGH = 0x1F;

void reset_state(lc_lzma_dec *d) {
    size_t n = nprobs(d->lc, d->lp);
    for (size_t i = 0; i < n; i++) d->probs[i] = PROB_INIT;
    d->state = STATE_LIT_LIT;
    d->rep0 = d->rep1 = d->rep2 = d->rep3 = 0;
}

void reset_rc(lc_lzma_dec *d) {
    d->range = 0xFFFFFFFFu;
    d->code = 0;
    d->init = RC_INIT_BYTES;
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

// The decoder's registers while symbols are decoded: the window, the range coder, the
// state, the four last distances and the position. lz_fast keeps them in a local copy so
// that they stay in registers (a byte written to the window could otherwise be any of the
// decoder's fields to the compiler), and lz_dry walks a copy of its own.
struct regs {
    uint16_t *pr;
    unsigned char *buf;
    size_t bufsize, pos;
    uint32_t lc, lpmask, pbmask, dictcap;
    bool full;
    const unsigned char *in;
    uint32_t range, code, state, rep0, rep1, rep2, rep3;
    uint32_t prev; // the byte before `pos`, or the literal just decoded
    uint32_t len;  // of the match or rep just decoded, less MATCH_LEN_MIN
};

regs regs_of(const lc_lzma_dec *d, const unsigned char *in) {
    regs r;
    r.pr = d->probs;
    r.buf = d->buf;
    r.bufsize = d->bufsize;
    r.pos = d->pos;
    r.lc = d->lc;
    r.lpmask = (1u << d->lp) - 1;
    r.pbmask = (1u << d->pb) - 1;
    r.dictcap = d->dictcap;
    r.full = d->full != 0;
    r.in = in;
    r.range = d->range;
    r.code = d->code;
    r.state = d->state;
    r.rep0 = d->rep0;
    r.rep1 = d->rep1;
    r.rep2 = d->rep2;
    r.rep3 = d->rep3;
    // The byte whose high lc bits choose a literal's coder: in a wrapped window the
    // buffer's last byte; at a fresh start, zero.
    r.prev = r.pos ? r.buf[r.pos - 1] : r.full ? r.buf[r.bufsize - 1] : 0;
    r.len = 0;
    return r;
}

// The byte `dist` + 1 back from `pos` in the circular window.
inline uint32_t byte_back(const regs &r, uint32_t dist) {
    const size_t back = (size_t)dist + 1;
    return r.buf[r.pos >= back ? r.pos - back : r.pos + r.bufsize - back];
}

// What one symbol is.
enum sym : int {
    SYM_LITERAL,   // the byte in `prev`
    SYM_SHORT_REP, // one byte at the last distance
    SYM_MATCH,     // a match or a rep: `len` + MATCH_LEN_MIN bytes at distance rep0 + 1
    SYM_END,       // the end marker
    SYM_BAD,       // a distance beyond what the window holds
    SYM_CUT,       // (a dry walk) the input ends inside the symbol
};

// The range decoder over `r`. NORM shifts in the next byte once the range has narrowed
// below RC_TOP; a dry walk checks the input's end first, the decoder proper is given input
// that holds the whole symbol.
#define NORM                                                                                       \
    if (r.range < RC_TOP) {                                                                        \
        if (DRY && r.in == end) return SYM_CUT;                                                    \
        r.range <<= 8;                                                                             \
        r.code = (r.code << 8) | *r.in++;                                                          \
    }
// One bit with the adaptive probability at `p` into `b`: the range splits where the
// probability says, the code tells which side, and the probability moves towards it (but in
// a dry walk, which changes nothing).
#define BIT(p, b)                                                                                  \
    do {                                                                                           \
        uint16_t *p_ = (p);                                                                        \
        NORM;                                                                                      \
        uint32_t v_ = *p_, bound_ = (r.range >> PROB_BITS) * v_;                                   \
        if (r.code < bound_) {                                                                     \
            r.range = bound_;                                                                      \
            if (!DRY) *p_ = (uint16_t)(v_ + (((1u << PROB_BITS) - v_) >> MOVE_BITS));              \
            b = 0;                                                                                 \
        } else {                                                                                   \
            r.range -= bound_;                                                                     \
            r.code -= bound_;                                                                      \
            if (!DRY) *p_ = (uint16_t)(v_ - (v_ >> MOVE_BITS));                                    \
            b = 1;                                                                                 \
        }                                                                                          \
    } while (0)
// A bit tree of `n` levels, most significant bit first: `sym` ends in [1 << n, 2 << n).
#define TREE(p, n, sym)                                                                            \
    do {                                                                                           \
        uint16_t *t_ = (p);                                                                        \
        sym = 1;                                                                                   \
        for (uint32_t i_ = 0; i_ < (uint32_t)(n); i_++) {                                          \
            uint32_t b_;                                                                           \
            BIT(t_ + sym, b_);                                                                     \
            sym = (sym << 1) | b_;                                                                 \
        }                                                                                          \
    } while (0)
// A length (0..271, to which MATCH_LEN_MIN is added later) with the coder at `p`; the low
// and mid trees are chosen by the position state `ps`.
#define LEN(p, len)                                                                                \
    do {                                                                                           \
        uint16_t *l_ = (p);                                                                        \
        uint32_t c_;                                                                               \
        BIT(l_ + LEN_CHOICE, c_);                                                                  \
        if (!c_) {                                                                                 \
            TREE(l_ + LEN_LOW + (ps << LEN_LOW_BITS), LEN_LOW_BITS, len);                          \
            len -= LEN_LOW_SYMBOLS;                                                                \
        } else {                                                                                   \
            BIT(l_ + LEN_CHOICE2, c_);                                                             \
            if (!c_) {                                                                             \
                TREE(l_ + LEN_MID + (ps << LEN_MID_BITS), LEN_MID_BITS, len);                      \
            } else {                                                                               \
                TREE(l_ + LEN_HIGH, LEN_HIGH_BITS, len);                                           \
                len -= (1u << LEN_HIGH_BITS) - LEN_LOW_SYMBOLS - LEN_MID_SYMBOLS;                  \
            }                                                                                      \
        }                                                                                          \
    } while (0)

// Decodes one symbol at `r`, the window untouched: what it is, with its byte, length and
// distance in `r`. DRY walks the same way without moving a probability, and stops with
// SYM_CUT where the input ends at `end` (the decoder proper never reads past its symbol).
template <bool DRY> [[gnu::always_inline]] inline sym symbol(regs &r, const unsigned char *end) {
    uint16_t *const pr = r.pr;
    const uint32_t ps = (uint32_t)r.pos & r.pbmask;
    uint32_t b, len;
    BIT(pr + IS_MATCH + (r.state << POS_BITS_MAX) + ps, b);
    if (!b) {
        // A literal: one of 1 << (lc + lp) coders, by the position's low lp bits and the
        // byte before's high lc bits.
        uint16_t *lit =
            pr + LIT +
            LIT_CODER * ((((uint32_t)r.pos & r.lpmask) << r.lc) + (r.prev >> (8 - r.lc)));
        uint32_t sym = 1;
        if (!is_literal_state(r.state)) {
            // After a match the literal is coded against the byte the match would have
            // continued with, for as long as their bits agree.
            uint32_t mb = byte_back(r, r.rep0);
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
        r.prev = sym & 0xFF;
        r.state = update_literal(r.state);
        return SYM_LITERAL;
    }
    // The distances a match may reach: what the window holds since the last reset.
    const uint32_t reach = r.full ? r.dictcap : r.pos < r.dictcap ? (uint32_t)r.pos : r.dictcap;
    BIT(pr + IS_REP + r.state, b);
    if (!b) {
        // A match: a new distance, which pushes the four last ones along.
        r.rep3 = r.rep2;
        r.rep2 = r.rep1;
        r.rep1 = r.rep0;
        LEN(pr + LENM, len);
        r.len = len;
        r.state = update_match(r.state);
        uint32_t slot;
        const uint32_t lenstate = len < LEN_TO_POS_STATES - 1 ? len : LEN_TO_POS_STATES - 1;
        TREE(pr + SLOT + (lenstate << POS_SLOT_BITS), POS_SLOT_BITS, slot);
        slot -= 1u << POS_SLOT_BITS;
        if (slot < START_POS_MODEL_INDEX) {
            r.rep0 = slot;
        } else {
            // The slot gives the distance's top two bits and how many follow: 2 or 3
            // shifted by nd.
            const uint32_t nd = (slot >> 1) - 1;
            uint32_t dist = (2 | (slot & 1)) << nd;
            uint32_t m = 1;
            if (slot < END_POS_MODEL_INDEX) {
                // Each low slot has a reverse tree of its own, least significant bit first.
                uint16_t *rp = pr + SPEC + dist - slot - 1;
                for (uint32_t i = 0; i < nd; i++) {
                    BIT(rp + m, b);
                    m = (m << 1) | b;
                    dist |= b << i;
                }
            } else {
                // Far distances: the middle bits direct (the range halves and the code says
                // which half), the low ALIGN_BITS by the shared reverse tree.
                uint32_t v = 0;
                for (uint32_t i = nd - ALIGN_BITS; i; i--) {
                    NORM;
                    r.range >>= 1;
                    const uint32_t t = r.code >= r.range;
                    r.code -= r.range & (0u - t);
                    v = (v << 1) | t;
                }
                dist += v << ALIGN_BITS;
                for (uint32_t i = 0; i < ALIGN_BITS; i++) {
                    BIT(pr + ALIGN + m, b);
                    m = (m << 1) | b;
                    dist |= b << i;
                }
                if (dist == 0xFFFFFFFFu) return SYM_END;
            }
            r.rep0 = dist;
        }
        return r.rep0 < reach ? SYM_MATCH : SYM_BAD;
    }
    // A rep: one of the four last distances, which moves to the front.
    BIT(pr + IS_REPG0 + r.state, b);
    if (!b) {
        BIT(pr + IS_REP0LONG + (r.state << POS_BITS_MAX) + ps, b);
        if (!b) {
            // A short rep: the one byte at the last distance.
            if (r.rep0 >= reach) return SYM_BAD;
            r.state = update_short_rep(r.state);
            return SYM_SHORT_REP;
        }
    } else {
        uint32_t dist;
        BIT(pr + IS_REPG1 + r.state, b);
        if (!b) {
            dist = r.rep1;
        } else {
            BIT(pr + IS_REPG2 + r.state, b);
            if (!b) {
                dist = r.rep2;
            } else {
                dist = r.rep3;
                r.rep3 = r.rep2;
            }
            r.rep2 = r.rep1;
        }
        r.rep1 = r.rep0;
        r.rep0 = dist;
    }
    LEN(pr + LENR, len);
    r.len = len;
    r.state = update_rep(r.state);
    return r.rep0 < reach ? SYM_MATCH : SYM_BAD;
}

#undef LEN
#undef TREE
#undef BIT
#undef NORM

// Decodes symbols into the window until `pos` reaches `limit` (<= bufsize) or the input
// position passes `insafe`; the input must hold kMaxSym bytes from every position up to
// `insafe`, so that no read inside a symbol checks the input's end. A match cut by the
// limit leaves its rest in `remain`. LC_LZMA_END after an end marker, LC_LZMA_BAD on a
// distance beyond the dictionary, else LC_LZMA_OK.
lc_lzma_ret lz_fast(lc_lzma_dec *d, const unsigned char **pin, const unsigned char *insafe,
                    size_t limit) {
    regs r = regs_of(d, *pin);
    uint32_t remain = 0;
    lc_lzma_ret ret = LC_LZMA_OK;
    while (r.pos < limit && r.in <= insafe) {
        const sym s = symbol<false>(r, nullptr);
        if (s == SYM_LITERAL) {
            r.buf[r.pos++] = (unsigned char)r.prev;
            continue;
        }
        if (s == SYM_SHORT_REP) {
            r.prev = byte_back(r, r.rep0);
            r.buf[r.pos++] = (unsigned char)r.prev;
            continue;
        }
        if (s != SYM_MATCH) {
            ret = s == SYM_END ? LC_LZMA_END : LC_LZMA_BAD;
            break;
        }
        size_t n = (size_t)r.len + MATCH_LEN_MIN;
        if (n > limit - r.pos) {
            remain = (uint32_t)(n - (limit - r.pos));
            n = limit - r.pos;
        }
        copy_match(r.buf, r.bufsize, r.pos, (size_t)r.rep0 + 1, n);
        r.pos += n;
        r.prev = r.buf[r.pos - 1];
    }
    *pin = r.in;
    d->range = r.range;
    d->code = r.code;
    d->state = r.state;
    d->rep0 = r.rep0;
    d->rep1 = r.rep1;
    d->rep2 = r.rep2;
    d->rep3 = r.rep3;
    d->pos = r.pos;
    d->remain = remain;
    return ret;
}

// The same walk as lz_fast over one symbol, changing nothing: true when the `n` bytes at
// `p` hold the whole symbol.
bool lz_dry(const lc_lzma_dec *d, const unsigned char *p, size_t n) {
    regs r = regs_of(d, p);
    return symbol<true>(r, p + n) != SYM_CUT;
}

// Decodes into the window until `pos` reaches `limit`, taking input from in[0, inlen):
// stops early only when all of the input is taken (the start of an unfinished symbol then
// waits in `tmp`) or at an end marker. LC_LZMA_END after an end marker, LC_LZMA_BAD on
// corrupt data, else LC_LZMA_OK.
lc_lzma_ret lz_feed(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used,
                    size_t limit) {
    size_t ip = 0;
    lc_lzma_ret r = LC_LZMA_OK;
    while (d->pos < limit) {
        // The rest of a match that the last limit cut comes first.
        if (d->remain) {
            size_t n = limit - d->pos;
            if (n > d->remain) n = d->remain;
            copy_match(d->buf, d->bufsize, d->pos, (size_t)d->rep0 + 1, n);
            d->pos += n;
            d->remain -= (uint32_t)n;
            continue;
        }
        // Away from the input's end, symbols are decoded without checking it.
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

// Reads the range coder's first bytes: LC_LZMA_END when it is ready, LC_LZMA_OK when more
// are needed (all of the input taken), LC_LZMA_BAD when they are invalid. The first byte
// is always zero (the encoder's carry), and the code must lie below the full range.
lc_lzma_ret rc_start(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used) {
    size_t i = 0;
    lc_lzma_ret r = LC_LZMA_END;
    while (d->init && i < inlen) {
        const unsigned char c = in[i++];
        if (d->init == RC_INIT_BYTES && c != 0) {
            r = LC_LZMA_BAD;
            break;
        }
        d->code = (d->code << 8) | c;
        d->init--;
    }
    *used = i;
    if (r == LC_LZMA_BAD) return r;
    if (d->init) return LC_LZMA_OK;
    return d->code == 0xFFFFFFFFu ? LC_LZMA_BAD : LC_LZMA_END;
}

// The range coder's end: after its last symbol the encoder flushes so that the decoder's
// code is zero once the range is normalised. LC_LZMA_END when that holds, LC_LZMA_OK when
// the byte it takes has not come yet (`avail` bytes left), LC_LZMA_BAD otherwise.
lc_lzma_ret rc_finish(lc_lzma_dec *d, const unsigned char *in, size_t avail, size_t *ip) {
    if (d->range < RC_TOP) {
        if (avail == 0) return LC_LZMA_OK;
        d->range <<= 8;
        d->code = (d->code << 8) | in[(*ip)++];
    }
    return d->code == 0 ? LC_LZMA_END : LC_LZMA_BAD;
}

size_t smaller(size_t a, uint64_t b) {
    return b < a ? (size_t)b : a;
}

// Advances an LZMA1 stream, making at most `room` bytes at `pos` (room <= bufsize - pos).
// LC_LZMA_END at the end of the stream, LC_LZMA_BAD on corrupt data, LC_LZMA_OK when it
// needs input or room.
lc_lzma_ret lzma1_step(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used,
                       size_t room, size_t *made) {
    const size_t start = d->pos;
    size_t ip = 0;
    lc_lzma_ret r = LC_LZMA_OK;
    for (;;) {
        // A stream of a known size ends after its last byte, marker or not.
        if (d->left == 0) d->seq = SEQ_END;
        if (d->seq == SEQ_END) {
            r = LC_LZMA_END;
            break;
        }
        if (d->seq == SEQ_RC_INIT) {
            size_t u;
            r = rc_start(d, in + ip, inlen - ip, &u);
            ip += u;
            if (r != LC_LZMA_END) break;
            r = LC_LZMA_OK;
            d->seq = SEQ_LZMA;
            continue;
        }
        if (d->seq == SEQ_RC_END) {
            r = rc_finish(d, in, inlen - ip, &ip);
            if (r != LC_LZMA_END) break;
            d->seq = SEQ_END;
            continue;
        }
        const size_t want = smaller(room - (d->pos - start), d->left);
        if (want == 0) break;
        const size_t p0 = d->pos;
        size_t u;
        r = lz_feed(d, in + ip, inlen - ip, &u, p0 + want);
        ip += u;
        if (d->left != lc_lzma_unknown) d->left -= d->pos - p0;
        if (r == LC_LZMA_BAD) break;
        if (r == LC_LZMA_END) {
            if (d->left != lc_lzma_unknown) {
                r = LC_LZMA_BAD; // an end marker before the known size
                break;
            }
            r = LC_LZMA_OK;
            d->seq = SEQ_RC_END;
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
    if (d->owned == OWNED_NOT) {
        d->buf += d->pos;
        d->bufsize -= d->pos;
        if (d->dictcap > d->bufsize) d->dictcap = (uint32_t)d->bufsize;
    }
    d->pos = 0;
    d->full = 0;
}

// An LZMA2 control byte other than the end byte: LC_LZMA_OK once it is taken, with the
// chunk's header to read next; LC_LZMA_BAD, with nothing changed, for a byte that no chunk
// may start with here.
lc_lzma_ret lzma2_control(lc_lzma_dec *d, uint32_t c) {
    const bool reset = c == L2_COPY_RESET || c >= L2_RESET_DICT;
    // The first chunk resets the dictionary; an LZMA chunk that keeps the properties needs
    // some to keep (none yet, or none since a reset).
    if ((c > L2_COPY && c < L2_LZMA) || (!reset && d->need_dict_reset) ||
        (c >= L2_LZMA && c < L2_NEW_PROPS && d->need_props))
        return LC_LZMA_BAD;
    if (reset) {
        restart_window(d);
        d->need_dict_reset = 0;
        d->need_props = 1;
    }
    d->control = c;
    d->seq = c >= L2_LZMA ? SEQ_UNPACKED_1 : SEQ_COPY_SIZE_1;
    return LC_LZMA_OK;
}

// One byte of a chunk's header, taken in `d->seq`, which it moves on. LC_LZMA_BAD for
// invalid properties.
lc_lzma_ret lzma2_header(lc_lzma_dec *d, uint32_t c) {
    switch (d->seq) {
    case SEQ_COPY_SIZE_1:
        d->usize = c << 8;
        d->seq = SEQ_COPY_SIZE_2;
        break;
    case SEQ_COPY_SIZE_2:
        d->usize += c + 1;
        d->seq = SEQ_COPY;
        break;
    case SEQ_UNPACKED_1:
        d->usize = (d->control & L2_USIZE_HIGH) << 16 | c << 8;
        d->seq = SEQ_UNPACKED_2;
        break;
    case SEQ_UNPACKED_2:
        d->usize += c + 1;
        d->seq = SEQ_PACKED_1;
        break;
    case SEQ_PACKED_1:
        d->psize = c << 8;
        d->seq = SEQ_PACKED_2;
        break;
    case SEQ_PACKED_2:
        d->psize += c + 1;
        d->seq = d->control >= L2_NEW_PROPS ? SEQ_PROPERTIES : SEQ_RC_INIT;
        break;
    default: // SEQ_PROPERTIES: lc + lp may not pass 4 in LZMA2
        if (c >= 225 || c % 9 + c / 9 % 5 > 4) return LC_LZMA_BAD;
        d->lc = c % 9;
        d->lp = c / 9 % 5;
        d->pb = c / 45;
        d->need_props = 0;
        d->seq = SEQ_RC_INIT;
        break;
    }
    // An LZMA chunk starts a range coder of its own, and from L2_RESET_STATE on the state
    // and the probabilities over.
    if (d->seq == SEQ_RC_INIT) {
        if (d->control >= L2_RESET_STATE) reset_state(d);
        reset_rc(d);
    }
    return LC_LZMA_OK;
}

// The same for an LZMA2 stream: chunk headers, uncompressed chunks and LZMA chunks. It
// returns before a dictionary reset once it has made output, so that what it made is
// always the `made` bytes before `pos`.
lc_lzma_ret lzma2_step(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used,
                       size_t room, size_t *made) {
    size_t start = d->pos;
    size_t ip = 0;
    lc_lzma_ret r = LC_LZMA_OK;
    for (;;) {
        // At the known size the stream ends, after the checks of a chunk ending there.
        if (d->left == 0 && d->seq != SEQ_RC_END) d->seq = SEQ_END;
        switch (d->seq) {
        case SEQ_END:
            r = LC_LZMA_END;
            goto out;
        case SEQ_CONTROL: {
            if (ip == inlen) goto out;
            const uint32_t c = in[ip];
            if (c == L2_END) {
                ip++;
                // With a known size, an end before it is an error.
                r = d->left == lc_lzma_unknown ? LC_LZMA_END : LC_LZMA_BAD;
                d->seq = SEQ_END;
                goto out;
            }
            // What was made before a dictionary reset moves out of the window first.
            const bool reset = c == L2_COPY_RESET || c >= L2_RESET_DICT;
            if (reset && d->pos != start) goto out;
            r = lzma2_control(d, c);
            if (r != LC_LZMA_OK) goto out;
            ip++;
            if (reset) start = 0;
            break;
        }
        case SEQ_COPY_SIZE_1:
        case SEQ_COPY_SIZE_2:
        case SEQ_UNPACKED_1:
        case SEQ_UNPACKED_2:
        case SEQ_PACKED_1:
        case SEQ_PACKED_2:
        case SEQ_PROPERTIES:
            if (ip == inlen) goto out;
            r = lzma2_header(d, in[ip++]);
            if (r != LC_LZMA_OK) goto out;
            break;
        case SEQ_COPY: {
            size_t n = smaller(smaller(inlen - ip, d->usize), d->left);
            n = smaller(n, room - (d->pos - start));
            if (n == 0) goto out;
            memcpy(d->buf + d->pos, in + ip, n);
            d->pos += n;
            ip += n;
            d->usize -= (uint32_t)n;
            if (d->left != lc_lzma_unknown) d->left -= n;
            if (d->usize == 0) d->seq = SEQ_CONTROL;
            break;
        }
        case SEQ_RC_INIT: {
            size_t u;
            r = rc_start(d, in + ip, smaller(inlen - ip, d->psize), &u);
            ip += u;
            d->psize -= (uint32_t)u;
            if (r == LC_LZMA_BAD) goto out;
            if (r == LC_LZMA_OK) {
                if (d->psize == 0) r = LC_LZMA_BAD; // the chunk ends inside the coder's start
                goto out;
            }
            r = LC_LZMA_OK;
            d->seq = SEQ_LZMA;
            break;
        }
        case SEQ_LZMA: {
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
            if (r != LC_LZMA_OK) { // an end marker has no place in a chunk
                r = LC_LZMA_BAD;
                goto out;
            }
            if (d->usize == 0) {
                if (d->remain) {
                    r = LC_LZMA_BAD; // a match running past the chunk
                    goto out;
                }
                d->seq = SEQ_RC_END;
            } else if (got < want) {
                if (d->psize == 0) r = LC_LZMA_BAD; // the chunk's data ends inside a symbol
                goto out;
            }
            break;
        }
        case SEQ_RC_END: {
            // The chunk ends with the coder's last byte and a code of zero, and its packed
            // size must end right there.
            if (d->range < RC_TOP && d->psize == 0) {
                r = LC_LZMA_BAD;
                goto out;
            }
            const size_t ip0 = ip;
            r = rc_finish(d, in, inlen - ip, &ip);
            d->psize -= (uint32_t)(ip - ip0);
            if (r == LC_LZMA_OK) goto out;
            if (r == LC_LZMA_BAD || d->psize != 0) {
                r = LC_LZMA_BAD;
                goto out;
            }
            r = LC_LZMA_OK;
            d->seq = SEQ_CONTROL;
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
lc_lzma_ret setup_stream(lc_lzma_dec *d, uint32_t dictsize, uint64_t outsize, size_t probs,
                         size_t memcap) {
    // No match reaches further back than the output is long, so a smaller dictionary
    // holds all that a known output needs.
    const uint64_t size = lc_lzma_dict_need(dictsize, outsize);
    if (size > memcap || probs * 2 > memcap - size || size > SIZE_MAX) return LC_LZMA_MEM;
    d->buf = (unsigned char *)lc_malloc((size_t)size);
    d->probs = (uint16_t *)lc_malloc(probs * 2);
    if (!d->buf || !d->probs) {
        free(d->buf);
        free(d->probs);
        d->buf = nullptr;
        d->probs = nullptr;
        return LC_LZMA_MEM;
    }
    d->bufsize = (size_t)size;
    d->dictcap = size < dictsize ? (uint32_t)size : dictsize;
    d->left = outsize;
    d->owned = OWNED_HERE;
    return LC_LZMA_OK;
}

// An LZMA2 decoder waits for its first control byte, which must reset the dictionary and
// bring properties.
void start_lzma2(lc_lzma_dec *d) {
    d->lzma2 = 1;
    d->seq = SEQ_CONTROL;
    d->need_dict_reset = 1;
    d->need_props = 1;
}

} // namespace

lc_lzma_ret lc_lzma_raw(const unsigned char props[LC_LZMA_PROPS], const unsigned char *in,
                        size_t inlen, unsigned char *out, size_t outlen) {
    if (props[0] >= 225) return LC_LZMA_BAD;
    if (outlen == 0) return LC_LZMA_OK;
    const uint32_t lc = props[0] % 9, lp = props[0] / 9 % 5;
    // The usual tables (lc + lp <= 4) fit on the stack; larger ones are allocated.
    uint16_t local[kProbs4];
    uint16_t *heap = nullptr;
    if (lc + lp > 4) {
        heap = (uint16_t *)lc_malloc(nprobs(lc, lp) * 2);
        if (!heap) return LC_LZMA_BAD;
    }
    lc_lzma_dec d;
    setup_oneshot(&d, heap ? heap : local, lc_lzma_dict_size(props), out, outlen);
    d.lc = lc;
    d.lp = lp;
    d.pb = props[0] / 45;
    d.seq = SEQ_RC_INIT;
    reset_state(&d);
    reset_rc(&d);
    size_t used, made;
    const lc_lzma_ret r = lzma1_step(&d, in, inlen, &used, outlen, &made);
    free(heap);
    return r == LC_LZMA_END ? LC_LZMA_OK : LC_LZMA_BAD;
}

lc_lzma_ret lc_lzma2_raw(unsigned char dictprop, const unsigned char *in, size_t inlen,
                         unsigned char *out, size_t outlen) {
    if (dictprop > LC_LZMA2_DICT_MAX_PROP) return LC_LZMA_BAD;
    if (outlen == 0) return LC_LZMA_OK;
    uint16_t probs[kProbs4];
    lc_lzma_dec d;
    setup_oneshot(&d, probs, lc_lzma2_dict_size(dictprop), out, outlen);
    start_lzma2(&d);
    size_t ip = 0;
    lc_lzma_ret r;
    for (;;) {
        size_t used, made;
        r = lzma2_step(&d, in + ip, inlen - ip, &used, d.bufsize - d.pos, &made);
        ip += used;
        if (r != LC_LZMA_OK || (used == 0 && made == 0)) break;
    }
    return r == LC_LZMA_END ? LC_LZMA_OK : LC_LZMA_BAD;
}

lc_lzma_ret lc_lzma_init(lc_lzma_dec *d, const unsigned char props[LC_LZMA_PROPS], uint64_t outsize,
                         size_t memcap) {
    memset(d, 0, sizeof *d);
    if (props[0] >= 225) return LC_LZMA_BAD;
    d->lc = props[0] % 9;
    d->lp = props[0] / 9 % 5;
    d->pb = props[0] / 45;
    const lc_lzma_ret r =
        setup_stream(d, lc_lzma_dict_size(props), outsize, nprobs(d->lc, d->lp), memcap);
    if (r != LC_LZMA_OK) return r;
    d->seq = SEQ_RC_INIT;
    reset_state(d);
    reset_rc(d);
    return LC_LZMA_OK;
}

lc_lzma_ret lc_lzma2_init(lc_lzma_dec *d, unsigned char dictprop, uint64_t outsize, size_t memcap) {
    memset(d, 0, sizeof *d);
    if (dictprop > LC_LZMA2_DICT_MAX_PROP) return LC_LZMA_BAD;
    const lc_lzma_ret r = setup_stream(d, lc_lzma2_dict_size(dictprop), outsize, kProbs4, memcap);
    if (r != LC_LZMA_OK) return r;
    start_lzma2(d);
    return LC_LZMA_OK;
}

lc_lzma_ret lc_lzma_run(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used,
                        unsigned char *out, size_t outlen, size_t *made) {
    size_t ip = 0, op = 0;
    lc_lzma_ret r = d->err || !d->buf ? LC_LZMA_BAD : LC_LZMA_OK;
    while (r == LC_LZMA_OK) {
        // The window is written up to its end, then starts over at 0: each step makes at
        // most what is left of it, and what it made is copied out at once.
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
    if (r == LC_LZMA_BAD) d->err = 1;
    *used = ip;
    *made = op;
    return r;
}

lc_lzma_ret lc_lzma2_over(lc_lzma_dec *d, unsigned char dictprop, uint64_t outsize,
                          unsigned char *win, size_t winsize, uint16_t *probs) {
    memset(d, 0, sizeof *d);
    if (dictprop > LC_LZMA2_DICT_MAX_PROP) return LC_LZMA_BAD;
    const uint32_t dict = lc_lzma2_dict_size(dictprop);
    const uint64_t size = lc_lzma_dict_need(dict, outsize);
    if (size > winsize) return LC_LZMA_MEM;
    d->buf = win;
    d->probs = probs;
    d->bufsize = (size_t)size;
    d->dictcap = size < dict ? (uint32_t)size : dict;
    d->left = outsize;
    d->owned = OWNED_BY_CALLER;
    start_lzma2(d);
    return LC_LZMA_OK;
}

void lc_lzma_free(lc_lzma_dec *d) {
    if (d->owned == OWNED_HERE) {
        free(d->buf);
        free(d->probs);
    }
    memset(d, 0, sizeof *d);
}

static_assert(kProbs4 == LC_LZMA2_PROBS);

void lc_lzma2_begin(lc_lzma2_oneshot *o, unsigned char dictprop, unsigned char *out,
                    size_t outlen) {
    setup_oneshot(&o->d, o->probs,
                  dictprop > LC_LZMA2_DICT_MAX_PROP ? 0 : lc_lzma2_dict_size(dictprop), out,
                  outlen);
    start_lzma2(&o->d);
    // An invalid property is refused at the first step, as lc_lzma2_raw refuses it.
    if (dictprop > LC_LZMA2_DICT_MAX_PROP) o->d.err = 1;
}

lc_lzma_ret lc_lzma2_step(lc_lzma2_oneshot *o, const unsigned char *in, size_t inlen, size_t *used,
                          size_t room, size_t *made) {
    *used = *made = 0;
    lc_lzma_dec *d = &o->d;
    if (d->err) return LC_LZMA_BAD;
    if (d->left == 0 && d->seq == SEQ_END) return LC_LZMA_END;
    size_t ip = 0, op = 0;
    lc_lzma_ret r = LC_LZMA_OK;
    // A step stops before each dictionary reset; the next goes on past it.
    while (r == LC_LZMA_OK) {
        size_t u, m, left = room - op;
        if (left > d->bufsize - d->pos) left = d->bufsize - d->pos;
        r = lzma2_step(d, in + ip, inlen - ip, &u, left, &m);
        ip += u;
        op += m;
        if (u == 0 && m == 0) break;
    }
    if (r == LC_LZMA_BAD) d->err = 1;
    *used = ip;
    *made = op;
    return r;
}
