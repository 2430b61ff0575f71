// The .7z half of the archive reader (archive.h): the signature header, the header (packed
// or not), folders with one LZMA, LZMA2 or copy coder, solid blocks, empty files and
// folders. The decoder of the last block used stays open between members, so that the
// members of one block taken in order decode it once.
#pragma once
#include <cstdint>

#include "disc_import/archive/reader.h"

// Fills a->count, a->m, a->names and a->sz from a->fp; 0, or -1 with the text.
int sevenz_open(lc_arc *a, char *err, int errcap);
// 0 when member i can be unpacked; -1 with the reason (coder, encryption, size, dictionary).
int sevenz_check(const lc_arc *a, int32_t i, char *err, int errcap);
// Unpacks member i into o, going on from the decoder's position in its block when it can.
int sevenz_read(lc_arc *a, int32_t i, arc_out *o, char *err, int errcap);
// The bytes the decoder has made since open, those only skipped included: what reading
// members has cost, for the tests that check a block is decoded once.
uint64_t sevenz_made(const lc_arc *a);
// Frees the folder table and the decoder.
void sevenz_free(lc_arc *a);
