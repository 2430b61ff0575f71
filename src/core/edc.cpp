#include "core/edc.h"

#include <cstring>

#include "core/bytes.h"
// The sector's layout is the disc's, named once there (a header of names only).
#include "disc_import/iso9660.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define LC_EDC_CLMUL 1
#endif

// Slicing by 16: t[k][b] is the code of byte b followed by k zero bytes, so that 16 bytes
// take 16 table looks and no loop over bits. The tables are made at compile time.
struct edc_tables {
    uint32_t t[16][256];
};

static constexpr edc_tables make_tables() {
    edc_tables s{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t c = b;
        for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xD8018001u : c >> 1;
        s.t[0][b] = c;
    }
    for (int k = 1; k < 16; k++)
        for (uint32_t b = 0; b < 256; b++)
            s.t[k][b] = (s.t[k - 1][b] >> 8) ^ s.t[0][s.t[k - 1][b] & 0xFF];
    return s;
}

static constexpr edc_tables T = make_tables();

uint32_t lc_edc_table(const unsigned char *p, size_t n, uint32_t crc) {
    const auto &t = T.t;
    for (; n >= 16; n -= 16, p += 16) {
        uint32_t a = crc ^ le32(p), b = le32(p + 4), c = le32(p + 8), d = le32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    }
    for (; n > 0; n--, p++) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    return crc;
}

#ifdef LC_EDC_CLMUL
// Carry-less multiplication: 16 bytes at a time, four streams of them apart, folded onto
// the bytes 64 further on by multiplying with x^(4*128 +- 32) mod P, then the four onto one
// and that one down to 32 bits, ending with a Barrett reduction. The constants, for the
// bit-reflected register, are each (x^e mod P(x) << 32)' << 1 (' reflects the bits), with
// P(x) = x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1: R1 e = 4*128+32, R2 e = 4*128-32,
// R3 e = 128+32, R4 e = 128-32, R5 e = 64; P' is P reflected in 33 bits and U' the quotient
// floor(x^64 / P(x)) reflected in 33 bits. (The same derivation gives the known constants of
// the CRC-32 of zlib for its polynomial.)
static const uint64_t R1 = 0x1f8931102, R2 = 0x12e7928a2, R3 = 0x6c90c100, R4 = 0x1d5934102,
                      R5 = 0x1f1030002, PR = 0x1b0030003, UR = 0x17000ffff;

__attribute__((target("pclmul,sse2"))) static inline __m128i fold(__m128i x, __m128i k,
                                                                  const unsigned char *next) {
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00), hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), _mm_loadu_si128((const __m128i *)next));
}

// n at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse2"))) static uint32_t clmul(const unsigned char *p, size_t n,
                                                             uint32_t crc) {
    const __m128i k12 = _mm_set_epi64x((long long)R2, (long long)R1);
    const __m128i k34 = _mm_set_epi64x((long long)R4, (long long)R3);
    __m128i x1 = _mm_loadu_si128((const __m128i *)p);
    __m128i x2 = _mm_loadu_si128((const __m128i *)(p + 16));
    __m128i x3 = _mm_loadu_si128((const __m128i *)(p + 32));
    __m128i x4 = _mm_loadu_si128((const __m128i *)(p + 48));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)crc));
    for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
        x1 = fold(x1, k12, p);
        x2 = fold(x2, k12, p + 16);
        x3 = fold(x3, k12, p + 32);
        x4 = fold(x4, k12, p + 48);
    }
    x1 = _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x1, k34, 0x00), _mm_clmulepi64_si128(x1, k34, 0x11)),
        x2);
    x1 = _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x1, k34, 0x00), _mm_clmulepi64_si128(x1, k34, 0x11)),
        x3);
    x1 = _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x1, k34, 0x00), _mm_clmulepi64_si128(x1, k34, 0x11)),
        x4);
    for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, k34, p);
    // 128 bits to 64 (adding the 32 zero bits of the register), 64 to 32, then Barrett.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k34, 0x10));
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i hi = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), _mm_set_epi64x(0, (long long)R5), 0x00);
    x1 = _mm_xor_si128(x1, hi);
    const __m128i pu = _mm_set_epi64x((long long)UR, (long long)PR);
    __m128i keep = x1;
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), pu, 0x10);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), pu, 0x00);
    x1 = _mm_xor_si128(x1, keep);
    return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(x1, 4));
}

static bool has_clmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return has;
}
#endif

uint32_t lc_edc(const unsigned char *p, size_t n, uint32_t crc) {
#ifdef LC_EDC_CLMUL
    if (n >= 64 && has_clmul()) {
        size_t m = n & ~(size_t)15;
        crc = clmul(p, m, crc);
        p += m;
        n -= m;
    }
#endif
    return lc_edc_table(p, n, crc);
}

int lc_edc_check(const unsigned char *s) {
    // The code covers the sync, the address, the mode and the user data before it.
    if (s[RAW_MODE] != 1) return LC_EDC_NONE;
    uint32_t want = le32(s + RAW_MODE1_EDC);
    if (want == 0) return LC_EDC_NONE;
    return lc_edc(s, RAW_MODE1_EDC) == want ? LC_EDC_OK : LC_EDC_BAD;
}
