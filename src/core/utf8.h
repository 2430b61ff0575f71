// UTF-8, the one encoding of every text and path inside the launcher: the decoder that the
// name rules judge names with, the encoder that the archive readers make names with from
// CP437 and UTF-16. A text shown to a player goes through visible.h.
#pragma once
#include <cstddef>
#include <cstdint>

// The code point that starts at `s` (n > 0 bytes left) and its length in bytes in *len, or
// -1 when the bytes are not the shortest form of a Unicode scalar value (a stray or missing
// continuation byte, an overlong form, a surrogate, a code point above U+10FFFF, or a
// sequence cut by the end).
int32_t utf8_next(const unsigned char *s, size_t n, int *len);

// Writes code point `c` (at most U+10FFFF) as UTF-8 at `out`, which has room for 4 bytes;
// the bytes written.
int utf8_put(uint32_t c, char *out);
