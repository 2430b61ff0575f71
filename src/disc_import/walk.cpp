#include "disc_import/walk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/visible.h"
#include "disc_import/iso9660.h"

// What one walk shares between its levels.
constexpr size_t ID_MAX = 222; // a record's identifier: 255 bytes less the fixed fields

struct walk {
    lc_disc *track;
    lc_list *list;
    unsigned char *seen; // one bit per sector of the track: read as a directory already
    uint64_t secs;       // sectors in the track file
    int64_t max_ents;    // entries the list may grow to
    int64_t dir_left;    // bytes of directory extents still to be read at most
    lc_long *lng;        // where a path too long for an entry is told, or null
    uint64_t *past;      // where the end of an extent past the track's end is told, or null
    // The path of the record at hand: the folders' names, each level appending its own.
    // Identifiers take at most 222 bytes (and a separator), and the walk goes
    // LC_WALK_DEPTH_MAX levels below its start: the buffer holds every path a walk can meet.
    char path[4096];
    size_t plen;
};
static_assert(sizeof(walk::path) >= (LC_WALK_DEPTH_MAX + 1) * (ID_MAX + 1));

// Tells of the path in w->path that is too long for an entry.
static lc_walk_ret too_long(walk *w, size_t len) {
    if (w->lng) {
        lc_long *l = w->lng;
        l->len = len > INT32_MAX ? INT32_MAX : (int32_t)len;
        lc_visible(w->path, len, l->start, sizeof l->start);
    }
    return LC_WALK_LONG;
}

// Appends one entry, growing the block first when it is full. A failed resize leaves the
// old block in `items` for the owner to free and makes the walk fail.
static lc_walk_ret add(walk *w, uint32_t lba, uint32_t size, int cont) {
    if (w->plen > sizeof(lc_ent::path) - 1) return too_long(w, w->plen);
    lc_list *list = w->list;
    if (list->count >= w->max_ents) return LC_WALK_BAD;
    if (list->count == list->cap) {
        if (list->count > INT32_MAX / 2) return LC_WALK_BAD;
        int64_t cap = list->count == 0 ? 256 : (int64_t)list->count * 2;
        if (cap > w->max_ents) cap = w->max_ents;
        void *p = lc_realloc(list->items, (size_t)cap * sizeof(lc_ent));
        if (!p) return LC_WALK_MEM;
        list->items = (lc_ent *)p;
        list->cap = (int32_t)cap;
    }
    lc_ent *e = &list->items[list->count];
    e->lba = lba;
    e->size = size;
    e->cont = (uint8_t)cont;
    memcpy(e->path, w->path, w->plen + 1);
    list->count++;
    return LC_WALK_OK;
}

static lc_walk_ret walk_dir(walk *w, uint32_t lba, uint32_t size, int32_t depth);

// Walks the records of one directory extent already read into `buf`; w->path holds the
// directory's own path, and holds it again on return.
static lc_walk_ret scan(walk *w, const unsigned char *buf, uint32_t size, int32_t depth) {
    // The name of the file whose last record had the multi-extent flag: the next record of
    // that name continues the same file. A record holds at most 222 bytes of identifier.
    char open_name[256] = "";
    const size_t base = w->plen;
    uint32_t p = 0;
    while (p < size) {
        uint32_t b = buf[p + DR_LENGTH];
        if (b == 0) {
            // No more records in this sector; records never cross a sector boundary.
            p = (p / ISO_SECTOR) * ISO_SECTOR + ISO_SECTOR;
            continue;
        }
        // Intended: a record too short for its fixed fields ends this directory quietly,
        // with what was listed before it.
        if (b < DR_MIN) return LC_WALK_OK;
        uint32_t q = p + b;
        // Intended: so does a record that runs past the end of the extent.
        if (q > size) return LC_WALK_OK;
        const unsigned char *r = buf + p;
        p = q;
        uint32_t n = r[DR_NAME_LEN];
        if (n == 0 || n + DR_NAME > b) continue;
        uint32_t lba = le32(r + DR_EXTENT);
        uint32_t len = le32(r + DR_SIZE);
        int dir = (r[DR_FLAGS] & DR_DIRECTORY) != 0;
        int more = !dir && (r[DR_FLAGS] & DR_MULTI_EXTENT) != 0;
        const unsigned char *id = r + DR_NAME;
        if (n == 1 && (id[0] == 0 || id[0] == 1)) continue;
        char name[256];
        uint32_t k = 0;
        for (uint32_t i = 0; i < n && id[i] != ';'; i++) name[k++] = (char)id[i];
        name[k] = 0;
        // A file identifier is NAME.EXT;VERSION and keeps its separator dot even without an
        // extension ("README.;1"); like other readers, the walk names that file README.
        size_t len_name = strlen(name);
        if (!dir && len_name > 0 && name[len_name - 1] == '.') name[len_name - 1] = 0;
        if (!name[0] || strchr(name, '/') || strchr(name, '\\') || strcmp(name, ".") == 0 ||
            strcmp(name, "..") == 0) {
            open_name[0] = 0;
            continue;
        }
        size_t nlen = strlen(name), at = base > 0 ? base + 1 : 0;
        if (at + nlen > sizeof w->path - 1) return too_long(w, at + nlen);
        if (base > 0) w->path[base] = '/';
        memcpy(w->path + at, name, nlen + 1);
        w->plen = at + nlen;
        lc_walk_ret rc;
        if (dir) {
            open_name[0] = 0;
            rc = walk_dir(w, lba, len, depth + 1);
        } else {
            int cont = open_name[0] && strcmp(open_name, name) == 0;
            rc = add(w, lba, len, cont);
            memcpy(open_name, more ? name : "", more ? nlen + 1 : 1);
        }
        w->path[base] = 0;
        w->plen = base;
        if (rc != LC_WALK_OK) return rc;
    }
    return LC_WALK_OK;
}

static lc_walk_ret walk_dir(walk *w, uint32_t lba, uint32_t size, int32_t depth) {
    if (depth > LC_WALK_DEPTH_MAX || size > LC_WALK_EXTENT_MAX) return LC_WALK_BAD;
    // An empty extent reads nothing; skipping the allocation keeps lc_malloc(0) out of it.
    if (size == 0) return LC_WALK_OK;
    uint32_t nsec = (size + ISO_SECTOR - 1) / ISO_SECTOR;
    // Every directory of a real disc has extent sectors of its own. A tree that reads a
    // sector twice reuses its extents: records that point back into the tree would
    // otherwise make the walk take time and memory exponential in its depth, so such a
    // tree fails like a bad read. What is read stays within the track, and so does the
    // memory of the levels' buffers together.
    if (lba >= GD_DATA_LBA && !lc_track_has(w->track, (uint64_t)lba + nsec)) {
        if (w->past) *w->past = (uint64_t)lba + nsec;
        return LC_WALK_PAST;
    }
    if (lba < GD_DATA_LBA || (uint64_t)(lba - GD_DATA_LBA) + nsec > w->secs) return LC_WALK_BAD;
    if ((int64_t)nsec * ISO_SECTOR > w->dir_left) return LC_WALK_BAD;
    w->dir_left -= (int64_t)nsec * ISO_SECTOR;
    for (uint64_t s = lba - GD_DATA_LBA, e = s + nsec; s < e; s++) {
        if (w->seen[s / 8] & (1u << (s % 8))) return LC_WALK_BAD;
        w->seen[s / 8] |= (unsigned char)(1u << (s % 8));
    }
    // Raw sectors come in whole, so that each is checked against its EDC like every other
    // sector the job reads, and their data is then moved together.
    bool raw = !w->track->chd && w->track->secsz == (int32_t)RAW_SECTOR;
    size_t cap = raw ? (size_t)lc_run_cap(nsec) : (size_t)nsec * ISO_SECTOR;
    unsigned char *buf = (unsigned char *)lc_malloc(cap);
    if (!buf) return LC_WALK_MEM;
    unsigned char *data;
    uint32_t stride;
    lc_read_ret got = lc_run(w->track, lba, nsec, buf, &data, &stride);
    if (got == LC_READ_OK)
        for (uint32_t i = 0; i < nsec && (data != buf || stride != ISO_SECTOR); i++)
            memmove(buf + (size_t)i * ISO_SECTOR, data + (size_t)i * stride, ISO_SECTOR);
    lc_walk_ret r = got == LC_READ_OK   ? scan(w, buf, size, depth)
                    : got == LC_DAMAGED ? LC_WALK_DAMAGED
                                        : LC_WALK_BAD;
    free(buf);
    return r;
}

lc_walk_ret lc_walk(lc_disc *track, lc_list *list, uint32_t lba, uint32_t size, const char *prefix,
                    int32_t depth, lc_long *lng, uint64_t *past) {
    // Its path buffer makes the walk's record too large for a thread's stack to take lightly.
    walk *wp = (walk *)lc_calloc(1, sizeof(walk));
    if (!wp) return LC_WALK_MEM;
    walk &w = *wp;
    w.track = track;
    w.list = list;
    w.lng = lng;
    w.past = past;
    w.plen = strlen(prefix);
    if (w.plen > sizeof w.path - 1) {
        memcpy(w.path, prefix, sizeof w.path - 1);
        lc_walk_ret r = too_long(&w, w.plen);
        free(wp);
        return r;
    }
    memcpy(w.path, prefix, w.plen + 1);
    w.secs = lc_track_secs(track);
    if (w.secs == 0) {
        free(wp);
        return LC_WALK_BAD;
    }
    // What the dump really holds, not the length its track claims: a CHD whose hunks refer
    // to one stored hunk over and over has a long track made of a few bytes.
    int64_t bytes = (int64_t)lc_track_held(track);
    // A file of a real disc takes a sector or more of the track (but for empty files and
    // the few that share an extent), and an entry takes far less: a list that outgrows the
    // data the dump holds is made of records pointing at each other's data. Its directories
    // take a small part of that data, and the levels' buffers no more than all of it.
    w.max_ents = bytes / (int64_t)sizeof(lc_ent);
    w.dir_left = bytes;
    if (w.max_ents < 256) w.max_ents = 256;
    if (w.max_ents > INT32_MAX) w.max_ents = INT32_MAX;
    w.seen = (unsigned char *)lc_calloc((size_t)(w.secs / 8 + 1), 1);
    lc_walk_ret r = w.seen ? walk_dir(&w, lba, size, depth) : LC_WALK_MEM;
    free(w.seen);
    free(wp);
    return r;
}
