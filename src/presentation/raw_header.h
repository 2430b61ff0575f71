// The 12-byte header of the launcher's .raw images: "QV2R", then width and height as
// little-endian signed 32-bit integers. Portable, so the check that decides how many bytes
// the loader reads into a bitmap can be tested and fuzzed without Windows.
#pragma once
#include <cstddef>

// 1 when the first `n` bytes of `hdr` are a usable header: at least 12 bytes, the magic
// "QV2R" exactly, a positive width and height, and width x height x 4 pixel bytes that fit
// in 2^31 - 1 (what one bitmap may hold); then `*w` and `*h` are set. 0 otherwise, with
// `*w` and `*h` untouched.
int raw_header(const unsigned char *hdr, size_t n, int *w, int *h);
