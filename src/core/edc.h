// The error detection code of a raw Mode 1 CD sector (ECMA-130 annex A): a CRC-32 over the
// sync pattern, the header and the user data, with the polynomial
// (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1) taken least significant bit first
// (0xD8018001), starting at 0 and not inverted at the end. The sector stores it
// little-endian after its user data.
#pragma once
#include <cstddef>
#include <cstdint>

// The code of `n` bytes, continuing from `crc` (0 to start): by carry-less multiplication
// where the processor has it (x86 PCLMULQDQ), otherwise by tables, slicing 16 bytes at a
// time.
uint32_t lc_edc(const unsigned char *p, size_t n, uint32_t crc = 0);
// The same by the tables alone, for the tests and the benchmark.
uint32_t lc_edc_table(const unsigned char *p, size_t n, uint32_t crc = 0);

// What the check of one raw sector (2352 bytes, or at least up to the end of its EDC field)
// finds: LC_EDC_OK when the recorded code matches, LC_EDC_BAD when it does not, and
// LC_EDC_NONE when the sector carries no code to check: its mode byte is not 1, or its EDC
// field is all zero, as in an image made from a dump of 2048-byte sectors.
inline constexpr int LC_EDC_OK = 0, LC_EDC_BAD = 1, LC_EDC_NONE = 2;
int lc_edc_check(const unsigned char *sector);
