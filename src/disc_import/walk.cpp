#include "disc_import/walk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disc_import/chd.h"

static uint32_t le32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Appends one entry, growing the block first when it is full. A failed resize leaves the
// old block in `items` for the owner to free and makes the walk fail.
static int add(lc_list *list, uint32_t lba, uint32_t size, const char *path) {
    if (list->count == list->cap) {
        if (list->count > INT32_MAX / 2) return -1;
        int32_t cap = list->count == 0 ? 256 : list->count * 2;
        void *p = realloc(list->items, (size_t)cap * sizeof(lc_ent));
        if (!p) return -1;
        list->items = (lc_ent *)p;
        list->cap = cap;
    }
    lc_ent *e = &list->items[list->count];
    e->lba = lba;
    e->size = size;
    snprintf(e->path, sizeof e->path, "%s", path);
    list->count++;
    return 0;
}

static int walk_dir(lc_disc *track, lc_list *list, uint32_t lba, uint32_t size, const char *prefix,
                    int32_t depth, uint64_t *budget);

// Walks the records of one directory extent already read into `buf`.
static int scan(lc_disc *track, lc_list *list, const unsigned char *buf, uint32_t size,
                const char *prefix, int32_t depth, uint64_t *budget) {
    uint32_t p = 0;
    while (p < size) {
        uint32_t b = buf[p];
        if (b == 0) {
            // No more records in this sector; records never cross a sector boundary.
            p = (p / 2048) * 2048 + 2048;
            continue;
        }
        if (b < 34) return 0;
        uint32_t q = p + b;
        if (q > size) return 0;
        const unsigned char *r = buf + p;
        p = q;
        uint32_t n = r[32];
        if (n == 0 || n + 33 > b) continue;
        uint32_t lba = le32(r + 2);
        uint32_t len = le32(r + 10);
        int dir = (r[25] & 2) != 0;
        if (n == 1 && (r[33] == 0 || r[33] == 1)) continue;
        char name[201];
        uint32_t k = 0;
        for (uint32_t i = 0; i < n && i < 200 && r[33 + i] != ';'; i++) name[k++] = (char)r[33 + i];
        name[k] = 0;
        if (!name[0] || strchr(name, '/') || strchr(name, '\\') || strcmp(name, ".") == 0 ||
            strcmp(name, "..") == 0)
            continue;
        char path[260];
        if (prefix[0])
            snprintf(path, sizeof path, "%s/%s", prefix, name);
        else
            snprintf(path, sizeof path, "%s", name);
        if (dir) {
            if (walk_dir(track, list, lba, len, path, depth + 1, budget) != 0) return -1;
        } else if (add(list, lba, len, path) != 0) {
            return -1;
        }
    }
    return 0;
}

// Sectors in the track file, a last partial one included: no real tree has more directory
// sectors than that.
static uint64_t track_secs(lc_disc *track) {
    if (track->chd) return chd_secs(track->chd);
#ifdef _WIN32
    int64_t end = _fseeki64(track->fp, 0, SEEK_END) == 0 ? _ftelli64(track->fp) : -1;
#else
    int64_t end = fseeko(track->fp, 0, SEEK_END) == 0 ? (int64_t)ftello(track->fp) : -1;
#endif
    if (end < 0 || track->secsz <= 0) return UINT64_MAX;
    return ((uint64_t)end + (uint64_t)track->secsz - 1) / (uint64_t)track->secsz;
}

static int walk_dir(lc_disc *track, lc_list *list, uint32_t lba, uint32_t size, const char *prefix,
                    int32_t depth, uint64_t *budget) {
    if (depth >= 17 || size >= 67108865u) return -1;
    // An empty extent reads nothing; skipping the allocation keeps malloc(0) out of it.
    if (size == 0) return 0;
    uint32_t nsec = (size + 2047) / 2048;
    // Every directory of a real disc has extent sectors of its own, so all of them together
    // fit in the track. A tree that reads more reuses its extents: records that point back
    // into the tree many times over would otherwise make the walk take exponential time and
    // memory (a few dozen crafted sectors suffice), so such a tree fails like a bad read.
    if (nsec > *budget) return -1;
    *budget -= nsec;
    unsigned char *buf = (unsigned char *)malloc((size_t)nsec * 2048);
    if (!buf) return -1;
    int r = lc_sec(track, lba, nsec, buf) == 0 ? scan(track, list, buf, size, prefix, depth, budget)
                                               : -1;
    free(buf);
    return r;
}

int lc_walk(lc_disc *track, lc_list *list, uint32_t lba, uint32_t size, const char *prefix,
            int32_t depth) {
    uint64_t budget = track_secs(track);
    return walk_dir(track, list, lba, size, prefix, depth, &budget);
}
