// What the sample disc is made of, in one place for the generator (sampledisc.cpp), the
// tests' hand-made discs (tests/support/discimg.cpp) and the fuzz targets: the bytes of its
// boot file, whose SHA-1 the build takes as its default release digest (cmake/sample.cmake
// runs `sampledisc --boot`), and the wrapping of 2048-byte sectors into raw Mode 1 sectors.
// Header-only, portable C++17.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "disc_import/iso9660.h"

// The boot file, 1ST_READ.BIN: a line that says what it is, then a fixed byte sequence.
inline constexpr char SAMPLE_BOOT_HEAD[] = "QV2 SAMPLE DISC BOOT FILE - NOT THE GAME\n";
inline constexpr uint32_t SAMPLE_BOOT_SIZE = 262267;

// Byte `pos` of the boot file.
inline unsigned char sample_boot_byte(uint64_t pos) {
    const uint64_t head = sizeof SAMPLE_BOOT_HEAD - 1;
    if (pos < head) return (unsigned char)SAMPLE_BOOT_HEAD[pos];
    uint64_t k = pos - head;
    return (unsigned char)((k * 131 + (k >> 8)) & 0xff);
}

// The raw Mode 1 sector (RAW_SECTOR bytes at `out`) of disc address `lba` holding the `n`
// bytes at `data` (at most ISO_SECTOR; the rest of the user data is zero): the sync
// pattern, the address in BCD minutes, seconds and frames (counting the lead-in), mode 1,
// the user data, and zeros where the EDC and parity go (the launcher reads only the data).
inline void raw_sector(unsigned char *out, uint32_t lba, const unsigned char *data, size_t n) {
    auto bcd = [](unsigned v) { return (unsigned char)((v / 10) << 4 | (v % 10)); };
    memset(out, 0, RAW_SECTOR);
    memcpy(out, RAW_SYNC, sizeof RAW_SYNC);
    unsigned a = lba + RAW_LEAD_IN;
    out[RAW_ADDRESS] = bcd(a / (75 * 60));
    out[RAW_ADDRESS + 1] = bcd(a / 75 % 60);
    out[RAW_ADDRESS + 2] = bcd(a % 75);
    out[RAW_MODE] = 1;
    if (n) memcpy(out + RAW_MODE1_DATA, data, n < ISO_SECTOR ? n : ISO_SECTOR);
}
