// An archive's member names at a bounded cost, for the finder, which looks into downloads
// nobody chose: the zip's end record and at most a given number of bytes of its central
// directory (never a member's local header or data), or the 7z's signature header and,
// when it and the packed streams that hold it are within those bytes, its header. Nothing
// is unpacked and nothing is written; the unpacking (archive.h) checks everything again.
#pragma once
#include <cstdint>
#include <cstdio>

// One member as the peek sees it.
struct lc_peek_member {
    const char *name; // UTF-8, "/" between parts, no trailing "/"
    uint8_t dir;      // a folder
    uint8_t plain;    // a method the unpacking takes, not encrypted, its size within the bomb
                      // limit (archive.h); for a 7z, the reader's `usable`
    uint8_t safe;     // lc_arc_name_ok
};

// Calls `each` for the members of the archive open in `fp` ("rb", the caller's) in the
// directory's order until it gives non-zero, reading at most `max` bytes (the time taken
// is what those bytes cost: at most one pass over them). `*used` gets the bytes read (the
// finder's count), `*calls` the reads. 1 when `each` ended the listing; 0 when every
// member was listed; -1 when the archive is none the peek can read, or listing it whole
// would take more than `max` bytes (what was listed until then was listed).
int lc_arc_peek(FILE *fp, uint64_t max, int (*each)(void *ctx, const lc_peek_member *m), void *ctx,
                uint64_t *used, uint32_t *calls);
