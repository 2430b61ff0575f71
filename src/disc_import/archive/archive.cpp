#include "disc_import/archive/archive.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/casefold.h"
#include "core/lc_file.h"
#include "core/utf8.h"
#include "core/bytes.h"
#include "disc_import/archive/arcpriv.h"
#include "disc_import/archive/sevenz_format.h"
#include "disc_import/archive/zip_format.h"
#include "disc_import/names.h"
#include "disc_import/archive/sevenz.h"
#include "disc_import/archive/zip.h"

int arc_fail(char *err, int errcap, const char *fmt, ...) {
    if (err && errcap > 0) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(err, (size_t)errcap, fmt, ap);
        va_end(ap);
    }
    return -1;
}

const char *arc_show(const lc_arc *a, int32_t index, char *buf, int cap) {
    const char *s = a->m[index].name;
    utf8_show(s, strlen(s), buf, (size_t)cap);
    return buf;
}

int arc_read(lc_arc *a, uint64_t off, void *buf, size_t n) {
    if (off > a->fsize || n > a->fsize - off) return -1;
    if (lc_seek(a->fp, (int64_t)off) != 0) return -1;
    return fread(buf, 1, n, a->fp) == n ? 0 : -1;
}

int arc_too_big(const lc_arc *a, uint64_t size) {
    if (size <= LC_ARC_SMALL) return 0;
    return a->fsize > UINT64_MAX / LC_ARC_MAX_RATIO ? 0 : size > a->fsize * LC_ARC_MAX_RATIO;
}

int64_t arc_name_add(arc_names *b, const char *s, size_t len) {
    if (len > UINT32_MAX || b->n + len + 1 > UINT32_MAX) return -1;
    if (b->n + len + 1 > b->cap) {
        size_t cap = b->cap ? b->cap : 4096;
        while (cap < b->n + len + 1) cap *= 2;
        char *p = (char *)lc_realloc(b->p, cap);
        if (!p) return -1;
        b->p = p;
        b->cap = cap;
    }
    int64_t at = (int64_t)b->n;
    memcpy(b->p + b->n, s, len);
    b->p[b->n + len] = 0;
    b->n += len + 1;
    return at;
}

int arc_emit(lc_arc *a, arc_out *o, const unsigned char *p, size_t n, char *err, int errcap) {
    char show[200];
    if (n > o->size - o->got) {
        return arc_fail(err, errcap, ARC_T_OVER, arc_show(a, o->index, show, sizeof show));
    }
    if (o->cancel && o->cancel->load(std::memory_order_relaxed))
        return arc_fail(err, errcap, "%s", ARC_T_CANCEL);
    if (n == 0) return 0;
    if (o->put(o->ctx, p, n) != 0) return arc_fail(err, errcap, "%s", ARC_T_WRITE);
    // zlib's crc32 takes an unsigned int length.
    for (size_t i = 0; i < n;) {
        uInt k = n - i > (1u << 30) ? (1u << 30) : (uInt)(n - i);
        o->crc = (uint32_t)crc32(o->crc, p + i, k);
        i += k;
    }
    o->got += n;
    if (o->done) o->done->fetch_add((int64_t)n, std::memory_order_relaxed);
    return 0;
}

// ---- names ----------------------------------------------------------------------------

int lc_arc_name_ok(const char *name) {
    size_t n = strlen(name);
    if (n == 0 || n >= (size_t)LC_ARC_NAME_MAX) return 0;
    const unsigned char *s = (const unsigned char *)name;
    for (size_t i = 0; i < n;) {
        int len;
        int32_t c = utf8_next(s + i, n - i, &len);
        if (c < 0) return 0;
        if (c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return 0;
        i += (size_t)len;
    }
    // Per part: lc_unsafe_name rejects empty parts (so "/x", "\x" and "a//b"), ".", "..",
    // device names, ":" (so "C:x") and control bytes.
    if (lc_unsafe_name(name)) return 0;
    for (size_t i = 0; i < n; i++) {
        bool end = i + 1 == n || s[i + 1] == '/' || s[i + 1] == '\\';
        if (end && (s[i] == '.' || s[i] == ' ')) return 0;
    }
    return 1;
}

// The key under which Windows would find a name: each part without its trailing dots and
// spaces, letters in upper case, "\\" as "/", in UTF-8. A byte that is not UTF-8 (always
// 0x80 or above) is kept as 0xFF and the byte, which no character's encoding holds, so
// the key stays unambiguous and about as long as the name.
static size_t merge_key(const char *name, char *out, size_t cap) {
    const unsigned char *s = (const unsigned char *)name;
    size_t n = strlen(name), o = 0, part = 0;
    auto trim = [&] {
        while (o > part && (out[o - 1] == '.' || out[o - 1] == ' ')) o--;
    };
    for (size_t i = 0; i < n && o + 8 < cap;) {
        int len = 1;
        const int32_t c = utf8_next(s + i, n - i, &len);
        if (c < 0) {
            out[o++] = (char)0xFF;
            out[o++] = (char)s[i++];
            continue;
        }
        i += (size_t)len;
        if (c == '\\' || c == '/') {
            trim();
            out[o++] = '/';
            part = o;
            continue;
        }
        o += (size_t)utf8_put(lc_upper((uint32_t)c), out + o);
    }
    trim();
    return o;
}

static uint64_t hash_key(const char *k, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ (unsigned char)k[i]) * 1099511628211ull;
    return h;
}

// Sets `safe` on every member: its own name passes, and no earlier member (other than a
// folder meeting a folder) has the same key. 0, or -1 when out of memory.
static int mark_safe(lc_arc *a) {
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
        size_t n = merge_key(e->name, tmp, cap);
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

// ---- open, check, extract ------------------------------------------------------------

struct arc_wrote {
    lc_fid id;
    char *path;
};

void lc_arc_close(lc_arc *a) {
    for (int32_t i = 0; i < a->nwrote; i++) free(a->wrote[i].path);
    free(a->wrote);
    if (a->kind == LC_ARC_7Z) lc_7z_free(a);
    if (a->fp && a->own_fp) fclose(a->fp);
    free(a->m);
    free(a->names);
    free(a->buf);
    *a = lc_arc{};
}

int lc_arc_magic(const unsigned char *head, size_t n) {
    if (n >= SZ_SIGNATURE_LEN && memcmp(head, SZ_SIGNATURE, SZ_SIGNATURE_LEN) == 0)
        return LC_ARC_7Z;
    if (n < 4) return 0;
    const uint32_t sig = le32(head);
    return sig == ZIP_SIG_LOCAL || sig == ZIP_SIG_END || sig == ZIP_SIG_SPAN ||
                   sig == ZIP_SIG_DESCRIPTOR
               ? LC_ARC_ZIP
               : 0;
}

int lc_arc_open_fp(FILE *fp, lc_arc *a, char *err, int errcap) {
    *a = lc_arc{};
    a->fp = fp;
    int64_t size = lc_fsize(fp);
    if (size < 0) return arc_fail(err, errcap, "%s", ARC_T_NOT);
    a->fsize = (uint64_t)size;
    a->buf = (unsigned char *)lc_malloc(ARC_IN + ARC_OUT);
    if (!a->buf) return arc_fail(err, errcap, "%s", ARC_T_BAD);

    unsigned char head[SZ_SIGNATURE_LEN] = {};
    int r;
    if (a->fsize >= sizeof head && arc_read(a, 0, head, sizeof head) == 0 &&
        lc_arc_magic(head, sizeof head) == LC_ARC_7Z) {
        a->kind = LC_ARC_7Z;
        r = lc_7z_open(a, err, errcap);
    } else {
        a->kind = LC_ARC_ZIP;
        r = lc_zip_open(a, err, errcap);
    }
    if (r == 0 && a->count == 0) r = arc_fail(err, errcap, "%s", ARC_T_EMPTY);
    if (r == 0) {
        for (int32_t i = 0; i < a->count; i++) a->m[i].name = a->names + a->m[i].nameat;
        if (mark_safe(a) != 0) r = arc_fail(err, errcap, "%s", ARC_T_BAD);
    }
    if (r == 0) {
        char scratch[8];
        for (int32_t i = 0; i < a->count; i++)
            a->m[i].usable = (uint8_t)(lc_arc_check(a, i, scratch, sizeof scratch) == 0);
        return 0;
    }
    a->own_fp = 0;
    lc_arc_close(a);
    return -1;
}

int lc_arc_open(const char *path, lc_arc *a, char *err, int errcap) {
    *a = lc_arc{};
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return arc_fail(err, errcap, ARC_T_OPEN, path);
    if (lc_arc_open_fp(fp, a, err, errcap) != 0) {
        fclose(fp);
        return -1;
    }
    a->own_fp = 1;
    return 0;
}

int lc_arc_check(lc_arc *a, int32_t index, char *err, int errcap) {
    if (!a->m || index < 0 || index >= a->count) return arc_fail(err, errcap, "%s", ARC_T_BAD);
    char show[200];
    if (a->m[index].dir)
        return arc_fail(err, errcap, ARC_T_DIR, arc_show(a, index, show, sizeof show));
    if (arc_too_big(a, a->m[index].size))
        return arc_fail(err, errcap, ARC_T_BOMB, arc_show(a, index, show, sizeof show),
                        (unsigned long long)a->m[index].size, (unsigned long long)a->fsize);
    return a->kind == LC_ARC_7Z ? lc_7z_check(a, index, err, errcap)
                                : lc_zip_check(a, index, err, errcap);
}

int lc_arc_extract_to(lc_arc *a, int32_t index, lc_arc_put put, void *ctx,
                      std::atomic<int64_t> *done, std::atomic<int> *cancel, char *err, int errcap) {
    if (lc_arc_check(a, index, err, errcap) != 0) return -1;
    const lc_arc_member *e = &a->m[index];
    arc_out o{put, ctx, done, cancel, 0, 0, e->size, index};
    int r = a->kind == LC_ARC_7Z ? lc_7z_read(a, index, &o, err, errcap)
                                 : lc_zip_read(a, index, &o, err, errcap);
    if (r != 0) return -1;
    if (o.got != e->size || (e->has_crc && o.crc != e->crc))
        return arc_fail(err, errcap, "%s", ARC_T_READ);
    return 0;
}

static int put_file(void *ctx, const unsigned char *p, size_t n) {
    return fwrite(p, 1, n, (FILE *)ctx) == n ? 0 : -1;
}

// Notes the identity of `out`, opened for `path`: 1 when it was noted now, 0 when it was
// known for that path already or the system tells none, -1 when another path wrote that
// file, -2 when out of memory.
static int note_written(lc_arc *a, FILE *out, const char *path) {
    lc_fid id;
    if (lc_fid_of(out, &id) != 0) return 0;
    for (int32_t i = 0; i < a->nwrote; i++)
        if (a->wrote[i].id.vol == id.vol && a->wrote[i].id.file == id.file)
            return strcmp(a->wrote[i].path, path) == 0 ? 0 : -1;
    arc_wrote *w = (arc_wrote *)lc_realloc(a->wrote, ((size_t)a->nwrote + 1) * sizeof(arc_wrote));
    if (!w) return -2;
    a->wrote = w;
    char *p = (char *)lc_malloc(strlen(path) + 1);
    if (!p) return -2;
    memcpy(p, path, strlen(path) + 1);
    a->wrote[a->nwrote++] = arc_wrote{id, p};
    return 1;
}

int lc_arc_extract(lc_arc *a, int32_t index, const char *outpath, std::atomic<int64_t> *done,
                   std::atomic<int> *cancel, char *err, int errcap) {
    if (lc_arc_check(a, index, err, errcap) != 0) return -1;
    // Opened without emptying it, so that a file another member wrote keeps its bytes when
    // this one is refused.
    FILE *out = lc_fopen_keep(outpath);
    if (!out) return arc_fail(err, errcap, "%s", ARC_T_DST);
    // Every write is a whole buffer already.
    setvbuf(out, nullptr, _IONBF, 0);
    int noted = note_written(a, out, outpath);
    if (noted < 0 || lc_empty(out) != 0) {
        fclose(out);
        if (noted == 1) free(a->wrote[--a->nwrote].path);
        char show[200];
        if (noted == -1)
            return arc_fail(err, errcap, "Unsafe file name in the archive: %s",
                            arc_show(a, index, show, sizeof show));
        return arc_fail(err, errcap, "%s", noted == -2 ? ARC_T_MEM : ARC_T_DST);
    }
    int r = lc_arc_extract_to(a, index, put_file, out, done, cancel, err, errcap);
    // A file system may report a lost write only at the close.
    if (fclose(out) != 0 && r == 0) r = arc_fail(err, errcap, "%s", ARC_T_WRITE);
    if (r != 0) {
        lc_remove(outpath);
        // The file is gone, and a new one may come to have its number.
        if (noted == 1) free(a->wrote[--a->nwrote].path);
    }
    return r;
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
