// UTF-16 forms of UTF-8 texts for the Windows services that take them.
#pragma once

// Converts `text` into one of four static slots (at most 1199 units); the result stays
// valid until four more conversions have been made. Window thread only.
wchar_t *u8w(const char *text);
// `path` in Windows form (every `/` turned into `\`) into `out` of 1200 units.
void win_path(const char *path, wchar_t *out);
