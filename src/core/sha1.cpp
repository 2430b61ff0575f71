#include "core/sha1.h"

#include <cstdio>
#include <cstring>

static inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static void compress(uint32_t h[5], const unsigned char *p) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 |
               (uint32_t)p[4 * i + 2] << 8 | (uint32_t)p[4 * i + 3];
    for (int i = 16; i < 80; i++) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999u;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1u;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
        else f = b ^ c ^ d, k = 0xCA62C1D6u;
        uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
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
    uint64_t bits = st->nbytes * 8;
    const unsigned char one = 0x80, zero = 0;
    lc_sha_add(st, &one, 1);
    while (st->fill != 56) lc_sha_add(st, &zero, 1);
    unsigned char len[8];
    for (int i = 0; i < 8; i++) len[i] = (unsigned char)(bits >> (56 - 8 * i));
    lc_sha_add(st, len, 8);
    for (int i = 0; i < 5; i++) snprintf(out + 8 * i, 9, "%08x", (unsigned)st->hash[i]);
    out[40] = 0;
}
