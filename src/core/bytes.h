// Numbers as on-disk layouts store them, read and written a byte at a time, so that neither
// the host's byte order nor the alignment of `p` matters. One home for every reader of a
// layout (ISO 9660, CHD, zip, 7z, the raw image format, a raw sector's EDC). Header-only and
// C++17: the tools built for the build machine include it too.
#pragma once
#include <cstdint>

// Little-endian, least significant byte first: ISO 9660's first half of a both-endian field,
// zip, 7z, the EDC.
inline uint16_t le16(const unsigned char *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
inline uint32_t le32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint64_t le64(const unsigned char *p) {
    return le32(p) | (uint64_t)le32(p + 4) << 32;
}
inline void put_le16(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}
inline void put_le32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

// Big-endian, most significant byte first, of `n` bytes (1 to 8): CHD's fields are 2, 3, 4,
// 6 and 8 bytes wide.
inline uint64_t be_n(const unsigned char *p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v = v << 8 | p[i];
    return v;
}
inline uint32_t be32(const unsigned char *p) {
    return (uint32_t)be_n(p, 4);
}
inline void put_be_n(unsigned char *p, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; i--, v >>= 8) p[i] = (unsigned char)v;
}
inline void put_be16(unsigned char *p, uint32_t v) {
    put_be_n(p, v, 2);
}
inline void put_be32(unsigned char *p, uint32_t v) {
    put_be_n(p, v, 4);
}
