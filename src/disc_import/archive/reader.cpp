// What the zip and 7z readers share (reader.h): failure texts, checked reads, the names
// block and the output that counts, checks and forwards a member's bytes.
#include "disc_import/archive/reader.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/lc_file.h"
#include "core/visible.h"
#include "lang/say.h"

int arc_fail(char *err, int errcap, const char *fmt, ...) {
    if (err && errcap > 0) {
        va_list ap;
        va_start(ap, fmt);
        vsay(nullptr, err, errcap, fmt, nullptr, 0, ap);
        va_end(ap);
    }
    return -1;
}

int arc_many(char *err, int errcap) {
    if (err && errcap > 0)
        sayn(err, errcap, "The archive holds more than %d member: it is not a disc dump.",
             "The archive holds more than %d members: it is not a disc dump.", LC_ARC_MAX_MEMBERS,
             (int)LC_ARC_MAX_MEMBERS);
    return -1;
}

const char *arc_show(const lc_arc *a, int32_t index, char *buf, int cap) {
    const char *s = a->m[index].name;
    lc_visible(s, strlen(s), buf, (size_t)cap);
    return buf;
}

int arc_read(lc_arc *a, uint64_t off, void *buf, size_t n) {
    if (off > a->fsize || n > a->fsize - off) return -1;
    if (lc_seek(a->fp, (int64_t)(a->start + off)) != 0) return -1;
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
        return arc_fail(err, errcap, "%s", MSG_CANCELLED);
    if (n == 0) return 0;
    if (o->put(o->ctx, p, n) != 0) return arc_fail(err, errcap, "%s", MSG_WRITE);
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
