// The bytes of a disc sheet (.gdi or .cue), read from its file or from memory (a member of
// an archive, judged before anything of it is written), one at a time, so that one parser
// serves both.
#pragma once
#include <cstddef>
#include <cstdio>

#include "core/lc_file.h"

// A file name in a sheet takes at most SHEET_NAME_CAP - 1 bytes: a longer one is refused,
// never cut. A line is read in pieces of at most SHEET_LINE_CAP - 1 bytes, each examined
// like a line of its own.
inline constexpr int SHEET_NAME_CAP = 1000;
inline constexpr int SHEET_LINE_CAP = LC_FMT_CAP;

struct sheet_src {
    FILE *fp;      // the sheet's file, or null
    const char *p; // else its text in memory, n bytes, read up to `at`
    size_t n, at;
};

// The next byte, or EOF at the end of the sheet.
inline int sheet_next(sheet_src *s) {
    if (s->fp) return getc(s->fp);
    return s->at < s->n ? (unsigned char)s->p[s->at++] : EOF;
}
