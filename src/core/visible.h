// The one way a text from outside (a dump, an archive, a sheet, a file, a log) reaches a
// player's sight: the status panel, a message box, the details report, the screen reader's
// names and the tools' terminal output. A name or a label is somebody else's bytes, and
// bytes that move the cursor, break a line or turn the reading direction would let them
// write a sentence of their own into the launcher's text. The launcher's own line breaks
// stay: they are in its formats, never in what passes through here.
#pragma once
#include <cstddef>

// Writes `len` bytes of `s` into `out` (cap > 0 bytes, zero ended) with everything that
// would not show as itself written as a visible escape:
//   \xHH    a byte: C0 controls (0x00-0x1F), DEL (0x7F), and each byte that is not part of
//           the shortest UTF-8 form of a character (a stray or missing continuation byte,
//           an overlong form, a surrogate, past U+10FFFF, a sequence cut by the end);
//   \uHHHH  a character: the C1 controls U+0080-U+009F (U+0085 among them), the
//           bidirectional controls U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069,
//           and the separators U+2028 and U+2029.
// Hex digits are upper case. Every other character, ASCII and any script, passes as it
// is. A backslash stays one backslash (Windows paths read as they are), but a backslash
// directly before an escape, or before text that reads like one ("x" and two hex digits,
// "u" and four), is doubled, and so is each backslash of a run that ends there: an odd
// run before "\x" or "\u" ends in an escape, an even one is that many halves of
// backslashes, so the text reads back one way only. At most cap - 1 bytes are written; a
// text that does not fit ends before the first character, escape or doubled backslash
// that would not fit whole. The bytes of `s` shown (len when all of it fitted).
size_t lc_visible(const char *s, size_t len, char *out, size_t cap);

// lc_visible for a text the launcher made from its own words and outside parts that were
// shown with lc_visible already (a status text, say): the same escapes, but backslashes
// stay as they are, so that a part shown once is not shown again as "\\u202E".
size_t lc_visible_again(const char *s, size_t len, char *out, size_t cap);

// lc_visible of the zero-ended `s` into `buf` (cap > 0 bytes); `buf`, for a format's
// argument.
const char *lc_vis(const char *s, char *buf, size_t cap);
