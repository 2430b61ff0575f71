// UTF-16 forms of UTF-8 texts for the Windows services that take them.
#pragma once

// Converts `text` into one of four static slots (at most 1199 units); the result stays
// valid until four more conversions have been made. Window thread only.
wchar_t *u8w(const char *text);
// `path` in Windows form (every `/` turned into `\`) into `out` of 1200 units.
void win_path(const char *path, wchar_t *out);
// A path of 248 units or more (where the plain forms stop: 248 for a folder, 260 for a
// file) in its full \\?\ form, which the file services take at any length: `w` (a
// malloc'd block) is freed and a new block returned. Shorter paths, paths already in that
// form, and paths that cannot be made full come back as they are.
wchar_t *lc_long_form(wchar_t *w);

// What u8_strict makes of a UTF-16 text.
enum u8_result { U8_OK = 0, U8_LONG = -1, U8_ODD = -2 };
// `w` as UTF-8 into `out` of `cap` bytes, or nothing usable: U8_LONG when it does not fit,
// U8_ODD when it holds an unpaired surrogate. Windows allows such names and UTF-8 cannot
// hold them; the lenient conversion puts U+FFFD in their place, and that path names
// another file, which would then be opened, written or removed instead.
int u8_strict(const wchar_t *w, char *out, int cap);
