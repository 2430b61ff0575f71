// The .zip half of the archive reader (archive.h): the end records (zip64 included), the
// central directory checked against the local headers, and members stored (0) or
// deflated (8), with or without data descriptors. Names without the UTF-8 flag are CP437,
// except those written on Unix that already are valid UTF-8.
#pragma once
#include <cstdint>

#include "disc_import/archive/reader.h"

// Fills a->count, a->m and a->names from a->fp (a->fsize known); 0, or -1 with the text.
int zip_open(lc_arc *a, char *err, int errcap);
// 0 when member i can be unpacked; -1 with the reason (method, encryption, size).
int zip_check(const lc_arc *a, int32_t i, char *err, int errcap);
// Unpacks member i into o; the size and CRC at the end are the caller's to check.
int zip_read(lc_arc *a, int32_t i, arc_out *o, char *err, int errcap);
