// The ISO 9660 directory walk: every file of the track with its LBA, size and path.
#pragma once
#include <cstdint>

#include "disc_import/disc.h"

struct lc_ent {
    uint32_t lba;
    uint32_t size;
    char path[260];
};

struct lc_list {
    lc_ent *items; // one heap block, null while empty; the owner frees it
    int32_t count;
    int32_t cap;
};

// Appends every file below the directory extent (lba, size) to `list`. 0 on success, -1
// on failure (entries appended before it stay).
int lc_walk(lc_disc *track, lc_list *list, uint32_t lba, uint32_t size, const char *prefix,
            int32_t depth);
