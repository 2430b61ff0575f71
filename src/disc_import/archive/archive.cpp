// Open, check and extract (archive.h): the kind told by the file's magic, each call handed
// to its format's reader, the members' names judged, and the files that an extraction
// writes kept apart by their identity on the volume.
#include "disc_import/archive/archive.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/bytes.h"
#include "core/lc_file.h"
#include "disc_import/archive/reader.h"
#include "disc_import/archive/sevenz.h"
#include "disc_import/archive/sevenz_format.h"
#include "disc_import/archive/zip.h"
#include "disc_import/archive/zip_format.h"

struct arc_wrote {
    lc_fid id;
    char *path;
};

void lc_arc_close(lc_arc *a) {
    for (int32_t i = 0; i < a->nwrote; i++) free(a->wrote[i].path);
    free(a->wrote);
    if (a->kind == LC_ARC_7Z) sevenz_free(a);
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

// Where the 7z after a self-extractor's program starts: the first signature header in the
// program's first LC_ARC_SFX_SEARCH bytes whose CRC holds; -1 when there is none.
static int64_t sevenz_after_program(FILE *fp, int64_t size) {
    const size_t span = (uint64_t)size < LC_ARC_SFX_SEARCH ? (size_t)size : LC_ARC_SFX_SEARCH;
    unsigned char *b = (unsigned char *)lc_malloc(span);
    int64_t at = -1;
    if (b && lc_seek(fp, 0) == 0 && fread(b, 1, span, fp) == span)
        for (size_t i = 1; at < 0 && i + SZ_START_HEADER <= span; i++)
            if (b[i] == '7' && memcmp(b + i, SZ_SIGNATURE, SZ_SIGNATURE_LEN) == 0 &&
                b[i + SZ_MAJOR] == 0 &&
                (uint32_t)crc32(0, b + i + SZ_NEXT_OFFSET, SZ_START_HEADER - SZ_NEXT_OFFSET) ==
                    le32(b + i + SZ_START_CRC))
                at = (int64_t)i;
    free(b);
    return at;
}

// The kind of an open file of `size` bytes and, for a 7z, where it starts in the file.
static int kind_of(FILE *fp, int64_t size, uint64_t *start) {
    *start = 0;
    unsigned char head[SZ_SIGNATURE_LEN] = {};
    if (size <= 0 || lc_seek(fp, 0) != 0) return 0;
    const size_t got = fread(head, 1, sizeof head, fp);
    const int kind = lc_arc_magic(head, got);
    if (kind || size < ZIP_END) return kind;
    // The end record whose comment ends exactly at the file's end.
    const size_t span = (uint64_t)size < ZIP_END_SEARCH ? (size_t)size : ZIP_END_SEARCH;
    unsigned char *tail = (unsigned char *)lc_malloc(span);
    int found = 0;
    if (tail && lc_seek(fp, size - (int64_t)span) == 0 && fread(tail, 1, span, fp) == span)
        for (size_t i = span - ZIP_END + 1; i-- > 0 && !found;)
            found = le32(tail + i) == ZIP_SIG_END &&
                    i + ZIP_END + le16(tail + i + ZIP_END_COMMENT_LEN) == span;
    free(tail);
    if (found) return LC_ARC_ZIP;
    // Only a program may hold a 7z after it: a disc track with a .7z file among its sectors
    // stays a track.
    const bool program = got >= 4 && (memcmp(head, "MZ", 2) == 0 || memcmp(head,
                                                                           "\x7f"
                                                                           "ELF",
                                                                           4) == 0);
    const int64_t at = program ? sevenz_after_program(fp, size) : -1;
    if (at < 0) return 0;
    *start = (uint64_t)at;
    return LC_ARC_7Z;
}

int lc_arc_kind(FILE *fp) {
    uint64_t start;
    return kind_of(fp, lc_fsize(fp), &start);
}

// A reader that met a failed allocation may have called the archive damaged, or gone on
// with less: whatever it said, a failure (or a result) that follows one is the memory's.
static int memory_failed(uint64_t before, char *err, int errcap) {
    if (lc_alloc_failures() == before) return 0;
    arc_fail(err, errcap, "%s", ARC_T_MEM);
    return 1;
}

int lc_arc_open_fp(FILE *fp, lc_arc *a, char *err, int errcap) {
    *a = lc_arc{};
    a->fp = fp;
    const uint64_t nomem = lc_alloc_failures();
    int64_t size = lc_fsize(fp);
    if (size < 0) return arc_fail(err, errcap, "%s", ARC_T_NOT);
    a->fsize = (uint64_t)size;
    a->buf = (unsigned char *)lc_malloc(ARC_IN + ARC_OUT);
    if (!a->buf) return arc_fail(err, errcap, "%s", ARC_T_MEM);

    int r;
    uint64_t start = 0;
    if (kind_of(fp, size, &start) == LC_ARC_7Z) {
        a->kind = LC_ARC_7Z;
        a->start = start;
        a->fsize -= start;
        r = sevenz_open(a, err, errcap);
    } else {
        a->kind = LC_ARC_ZIP;
        r = zip_open(a, err, errcap);
    }
    if (r == 0 && a->count == 0) r = arc_fail(err, errcap, "%s", ARC_T_EMPTY);
    if (r == 0) {
        for (int32_t i = 0; i < a->count; i++) a->m[i].name = a->names + a->m[i].nameat;
        if (arc_mark_safe(a) != 0) r = arc_fail(err, errcap, "%s", ARC_T_BAD);
    }
    if (r == 0) {
        char scratch[8];
        for (int32_t i = 0; i < a->count; i++)
            a->m[i].usable = (uint8_t)(lc_arc_check(a, i, scratch, sizeof scratch) == 0);
    }
    if (memory_failed(nomem, err, errcap)) r = -1;
    if (r == 0) return 0;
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
    return a->kind == LC_ARC_7Z ? sevenz_check(a, index, err, errcap)
                                : zip_check(a, index, err, errcap);
}

int lc_arc_extract_to(lc_arc *a, int32_t index, lc_arc_put put, void *ctx,
                      std::atomic<int64_t> *done, std::atomic<int> *cancel, char *err, int errcap) {
    if (lc_arc_check(a, index, err, errcap) != 0) return -1;
    const lc_arc_member *e = &a->m[index];
    arc_out o{put, ctx, done, cancel, 0, 0, e->size, index};
    const uint64_t nomem = lc_alloc_failures();
    int r = a->kind == LC_ARC_7Z ? sevenz_read(a, index, &o, err, errcap)
                                 : zip_read(a, index, &o, err, errcap);
    if (memory_failed(nomem, err, errcap)) return -1;
    if (r != 0) return -1;
    if (o.got != e->size || (e->has_crc && o.crc != e->crc))
        return arc_fail(err, errcap, "%s", MSG_READ);
    return 0;
}

static int put_file(void *ctx, const unsigned char *p, size_t n) {
    return fwrite(p, 1, n, (FILE *)ctx) == n ? 0 : -1;
}

// What note_written finds.
enum noted { NOTED_NOW, NOTED_BEFORE, NOTED_OTHER_PATH, NOTED_NOMEM };

// Notes the identity of `out`, opened for `path`: NOTED_NOW when it was noted now;
// NOTED_BEFORE when it was known for that path already, or the system tells none;
// NOTED_OTHER_PATH when another path wrote that file; NOTED_NOMEM.
static noted note_written(lc_arc *a, FILE *out, const char *path) {
    lc_fid id;
    if (lc_fid_of(out, &id) != 0) return NOTED_BEFORE;
    for (int32_t i = 0; i < a->nwrote; i++)
        if (a->wrote[i].id.vol == id.vol && a->wrote[i].id.file == id.file)
            return strcmp(a->wrote[i].path, path) == 0 ? NOTED_BEFORE : NOTED_OTHER_PATH;
    arc_wrote *w = (arc_wrote *)lc_realloc(a->wrote, ((size_t)a->nwrote + 1) * sizeof(arc_wrote));
    if (!w) return NOTED_NOMEM;
    a->wrote = w;
    char *p = (char *)lc_malloc(strlen(path) + 1);
    if (!p) return NOTED_NOMEM;
    memcpy(p, path, strlen(path) + 1);
    a->wrote[a->nwrote++] = arc_wrote{id, p};
    return NOTED_NOW;
}

int lc_arc_extract(lc_arc *a, int32_t index, const char *outpath, std::atomic<int64_t> *done,
                   std::atomic<int> *cancel, char *err, int errcap) {
    if (lc_arc_check(a, index, err, errcap) != 0) return -1;
    // Opened without emptying it, so that a file another member wrote keeps its bytes when
    // this one is refused.
    FILE *out = lc_fopen_keep(outpath);
    if (!out) return arc_fail(err, errcap, "%s", MSG_WRITE_DST);
    // Every write is a whole buffer already.
    setvbuf(out, nullptr, _IONBF, 0);
    const noted n = note_written(a, out, outpath);
    const bool mine = n == NOTED_NOW || n == NOTED_BEFORE;
    if (!mine || lc_empty(out) != 0) {
        fclose(out);
        if (n == NOTED_NOW) free(a->wrote[--a->nwrote].path);
        char show[200];
        if (n == NOTED_OTHER_PATH)
            return arc_fail(err, errcap, MSG_UNSAFE_MEMBER, arc_show(a, index, show, sizeof show));
        return arc_fail(err, errcap, "%s", n == NOTED_NOMEM ? ARC_T_MEM : MSG_WRITE_DST);
    }
    int r = lc_arc_extract_to(a, index, put_file, out, done, cancel, err, errcap);
    // A file system may report a lost write only at the close.
    if (fclose(out) != 0 && r == 0) r = arc_fail(err, errcap, "%s", MSG_WRITE);
    if (r != 0) {
        lc_remove(outpath);
        // The file is gone, and a new one may come to have its number.
        if (n == NOTED_NOW) free(a->wrote[--a->nwrote].path);
    }
    return r;
}

int lc_arc_drop(lc_arc *a, const char *outpath) {
    for (int32_t i = 0; i < a->nwrote; i++)
        if (strcmp(a->wrote[i].path, outpath) == 0) {
            free(a->wrote[i].path);
            a->wrote[i] = a->wrote[--a->nwrote];
            break;
        }
    return lc_remove(outpath);
}

uint64_t lc_arc_decoded(const lc_arc *a) {
    return a->kind == LC_ARC_7Z ? sevenz_made(a) : 0;
}
