// Streaming SHA-1 (FIPS 180-4): feed bytes in pieces of any size, then finish the digest
// as 40 lower-case hexadecimal digits.
#pragma once
#include <cstdint>

struct lc_sha {
    uint32_t hash[5];
    uint64_t nbytes;
    unsigned char block[64];
    int32_t fill;
};

// A fresh state: copy it into the caller's state right before the first lc_sha_add.
inline constexpr lc_sha lc_sha_fresh = {
    {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}, 0, {}, 0};

void lc_sha_add(lc_sha *st, const void *data, uint64_t len);
// Finishes the digest into `out` (41 bytes: 40 digits and a zero byte). The state is spent.
void lc_sha_hex(lc_sha *st, char *out);
