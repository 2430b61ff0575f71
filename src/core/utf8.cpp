#include "core/utf8.h"

int32_t utf8_next(const unsigned char *s, size_t n, int *len) {
    const unsigned c = s[0];
    if (c < 0x80) {
        *len = 1;
        return (int32_t)c;
    }
    // The lead byte tells the length; C0 and C1 could only start overlong forms, and
    // anything above F4 a code point past U+10FFFF.
    const int k = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (k == 0 || c > 0xF4 || (size_t)k > n) return -1;
    uint32_t v = c & (0x3F >> (k - 1));
    for (int i = 1; i < k; i++) {
        if ((s[i] & 0xC0) != 0x80) return -1;
        v = v << 6 | (s[i] & 0x3F);
    }
    // The least value each length may carry: anything less has a shorter form.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[k] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return -1;
    *len = k;
    return (int32_t)v;
}

int utf8_put(uint32_t c, char *out) {
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    const int k = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    // The continuation bytes carry six bits each, the lowest last; the lead byte the rest
    // below its length marker (110, 1110 or 11110).
    for (int i = k - 1; i > 0; i--, c >>= 6) out[i] = (char)(0x80 | (c & 0x3F));
    out[0] = (char)((0xF00u >> k) | c);
    return k;
}
