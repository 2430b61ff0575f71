#include "core/edc.h"

#include <cstring>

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

static inline uint32_t le32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t lc_edc(const unsigned char *p, size_t n, uint32_t crc) {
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

int lc_edc_check(const unsigned char *s) {
    // Sync (12 bytes), address (3), mode (1), user data (2048), then the code.
    const unsigned char *field = s + 2064;
    if (s[15] != 1) return LC_EDC_NONE;
    uint32_t want = le32(field);
    if (want == 0) return LC_EDC_NONE;
    return lc_edc(s, 2064) == want ? LC_EDC_OK : LC_EDC_BAD;
}
