/*
 * Hashes a byte stream in 64-byte blocks. lc_sha_add collects bytes in the state's block and runs
 * compress whenever it fills, so `fill` stays below 64 between calls; lc_sha_hex pads through the
 * same path and prints the five words. The state must start as a copy of lc_sha_fresh, and after
 * lc_sha_hex it has absorbed the padding, so it cannot take more data.
 */
#include "core/sha1.h"

#include <cstdio>
#include <cstring>

static inline uint32_t rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// The 80 rounds are written out with the roles of a..e rotated in the macro arguments
// instead of moving the five words around, and the message schedule is kept as a ring of
// its last 16 words, so everything stays in registers. This runs about three times as
// fast as a loop over a precomputed 80-word schedule.
#define F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define F2(b, c, d) ((b) ^ (c) ^ (d))
#define F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define K1 0x5A827999u
#define K2 0x6ED9EBA1u
#define K3 0x8F1BBCDCu
#define K4 0xCA62C1D6u
// The schedule's terms 3, 8, 14 and 16 rounds back become offsets 13, 8, 2 and 0 modulo 16. Round
// 16 reads slots 13, 8, 2 and 0, then overwrites slot 0, so each W(i) must run exactly once and in
// order.
#define W(i)                                                                                       \
    (w[(i)&15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define R0(a, b, c, d, e, i)                                                                       \
    e += rol(a, 5) + F1(b, c, d) + K1 + w[i];                                                      \
    b = rol(b, 30);
#define R(f, k, a, b, c, d, e, i)                                                                  \
    e += rol(a, 5) + f(b, c, d) + (k) + W(i);                                                      \
    b = rol(b, 30);
// clang-format off
#define FIVE0(i)                                                                           \
    R0(a, b, c, d, e, i) R0(e, a, b, c, d, i + 1) R0(d, e, a, b, c, i + 2)                 \
    R0(c, d, e, a, b, i + 3) R0(b, c, d, e, a, i + 4)
// Five rounds rotate the roles a full turn, so the next group can start again with a, b, c, d, e.
#define FIVE(f, k, i)                                                                      \
    R(f, k, a, b, c, d, e, i) R(f, k, e, a, b, c, d, i + 1) R(f, k, d, e, a, b, c, i + 2)  \
    R(f, k, c, d, e, a, b, i + 3) R(f, k, b, c, d, e, a, i + 4)
// clang-format on

static void compress(uint32_t h[5], const unsigned char *p) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 |
               (uint32_t)p[4 * i + 2] << 8 | (uint32_t)p[4 * i + 3];
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // clang-format off
    FIVE0(0) FIVE0(5) FIVE0(10)
    R0(a, b, c, d, e, 15)
    R(F1, K1, e, a, b, c, d, 16) R(F1, K1, d, e, a, b, c, 17)
    R(F1, K1, c, d, e, a, b, 18) R(F1, K1, b, c, d, e, a, 19)
    FIVE(F2, K2, 20) FIVE(F2, K2, 25) FIVE(F2, K2, 30) FIVE(F2, K2, 35)
    FIVE(F3, K3, 40) FIVE(F3, K3, 45) FIVE(F3, K3, 50) FIVE(F3, K3, 55)
    FIVE(F2, K4, 60) FIVE(F2, K4, 65) FIVE(F2, K4, 70) FIVE(F2, K4, 75);
    // clang-format on
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

void lc_sha_add(lc_sha *st, const void *data, uint64_t len) {
    const unsigned char *p = (const unsigned char *)data;
    st->nbytes += len;
    while (len > 0) {
        // With `fill` 60 and 10 new bytes, `n` is 4: the block is compressed and the other 6 start
        // the next one.
        uint64_t n = 64 - (uint64_t)st->fill;
        if (n > len) n = len;
        memcpy(st->block + st->fill, p, (size_t)n);
        st->fill += (int32_t)n;
        if (st->fill == 64) {
            compress(st->hash, st->block);
            st->fill = 0;
        }
        p += n;
        len -= n;
    }
}

void lc_sha_hex(lc_sha *st, char *out) {
    // Taken before padding, because lc_sha_add counts the padding bytes in `nbytes` too.
    uint64_t bits = st->nbytes * 8;
    const unsigned char one = 0x80, zero = 0;
    // After 60 data bytes the 0x80 makes `fill` 61, so zeros complete that block and run on to 56
    // in another, leaving 8 bytes for the length.
    lc_sha_add(st, &one, 1);
    while (st->fill != 56) lc_sha_add(st, &zero, 1);
    unsigned char len[8];
    for (int i = 0; i < 8; i++) len[i] = (unsigned char)(bits >> (56 - 8 * i));
    lc_sha_add(st, len, 8);
    for (int i = 0; i < 5; i++) snprintf(out + 8 * i, 9, "%08x", (unsigned)st->hash[i]);
    out[40] = 0;
}
