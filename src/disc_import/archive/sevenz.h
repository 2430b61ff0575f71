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
// Where a folder's packed bytes lie and how they unpack, for an oracle that decodes them
// with another decoder (the fuzz target): `coder` is the id (SZ_ID_...) of the folder's one
// coder when the reader runs it and no filter follows, with its properties in `props`;
// UINT64_MAX otherwise.
struct sevenz_folder_facts {
    uint64_t packoff, packsize, size;
    uint64_t coder;
    unsigned char props[5];
    uint8_t has_crc; // the block's output has a CRC-32, `crc`
    uint32_t crc;
};
// 0 with folder `i`'s facts, or -1 when there is no such folder.
int sevenz_folder(const lc_arc *a, int32_t i, sevenz_folder_facts *out);
// Frees the folder table and the decoder.
void sevenz_free(lc_arc *a);
