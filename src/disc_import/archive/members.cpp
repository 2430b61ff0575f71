// Member names: which may become a path below the output folder, and which Windows would
// write onto an earlier member's file. The rule of what Windows takes for one name is the
// disc's own (names.h); an archive adds only that a folder may be listed twice.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "disc_import/archive/reader.h"
#include "disc_import/names.h"

int lc_arc_name_ok(const char *name) {
    // The disc's rule says the rest: valid UTF-8, no empty part (so neither "/x", "\x" nor
    // "a//b"), no ".", "..", device name, control byte or one of : * ? " < > | (so not
    // "C:x"), and no part that ends in a dot or a space.
    const size_t n = strlen(name);
    return n > 0 && n < (size_t)LC_ARC_NAME_MAX && !lc_unsafe_name(name);
}

static uint64_t hash_key(const char *k, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ (unsigned char)k[i]) * 1099511628211ull;
    return h;
}

int arc_mark_safe(lc_arc *a) {
    // Twice a name's bytes and a little more holds every key (names.h).
    const size_t cap = (size_t)LC_ARC_NAME_MAX * 2 + 16;
    size_t slots = 16;
    while (slots < (size_t)a->count * 2) slots *= 2;
    struct slot {
        char *key;
        size_t n;
        int32_t who;
    };
    slot *t = (slot *)lc_calloc(slots, sizeof(slot));
    char *tmp = (char *)lc_malloc(cap);
    int rc = t && tmp ? 0 : -1;
    for (int32_t i = 0; rc == 0 && i < a->count; i++) {
        lc_arc_member *e = &a->m[i];
        e->safe = (uint8_t)lc_arc_name_ok(e->name);
        size_t n = lc_name_key(e->name, tmp, cap);
        size_t h = (size_t)hash_key(tmp, n) & (slots - 1);
        for (;; h = (h + 1) & (slots - 1)) {
            if (!t[h].key) {
                t[h].key = (char *)lc_malloc(n ? n : 1);
                if (!t[h].key) {
                    rc = -1;
                    break;
                }
                if (n) memcpy(t[h].key, tmp, n);
                t[h].n = n;
                t[h].who = i;
                break;
            }
            if (t[h].n == n && memcmp(t[h].key, tmp, n) == 0) {
                if (!(e->dir && a->m[t[h].who].dir)) e->safe = 0;
                break;
            }
        }
    }
    if (t)
        for (size_t h = 0; h < slots; h++) free(t[h].key);
    free(t);
    free(tmp);
    return rc;
}

int lc_arc_path(const lc_arc *a, int32_t index, const char *dir, char *out, int cap) {
    if (cap > 0) out[0] = 0;
    if (!a->m || index < 0 || index >= a->count || !a->m[index].safe) return -1;
    int n = snprintf(out, (size_t)cap, "%s/%s", dir, a->m[index].name);
    if (n < 0 || n >= cap) {
        if (cap > 0) out[0] = 0;
        return -1;
    }
    return 0;
}
