// Sector access to a GD-ROM data track dumped with raw 2352-byte or 2048-byte sectors.
// File sector n of the track is disc LBA 45000 + n.
#pragma once
#include <cstdint>
#include <cstdio>

struct lc_disc {
    FILE *fp;        // the track file, opened "rb"
    int32_t secsz;   // 2352 or 2048
    int32_t dataoff; // 16 or 0
};

// Detects the sector format; on success (0) `buf` (2048 bytes) holds the Primary Volume
// Descriptor. -1 when neither format shows "CD001". Never closes the stream.
int lc_probe(lc_disc *track, unsigned char *buf);
// Reads n sectors from disc LBA `lba` into `buf` (n * 2048 bytes). 0 when all were read.
int lc_sec(lc_disc *track, uint32_t lba, uint32_t n, unsigned char *buf);
