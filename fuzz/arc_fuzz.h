// The part of the archive fuzz targets that both share: open the bytes as an archive,
// list it, and extract every member (the first 64) into a sink that only counts, with a
// cap on the whole output. A member reported safe must pass the name rule, and a member
// that extracts must give exactly its declared size.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include <vector>

#include "core/bytes.h"
#include "disc_import/archive/archive.h"
#include "disc_import/archive/sevenz_format.h"

namespace {

// `data` as a .7z archive: the signature put in front and both header CRCs made to match,
// so that changed bytes reach the header parser and the decoders instead of stopping at a
// checksum.
inline std::vector<unsigned char> as_7z(const unsigned char *data, size_t size) {
    std::vector<unsigned char> buf(SZ_START_HEADER > size ? SZ_START_HEADER : size, 0);
    if (size) memcpy(buf.data(), data, size);
    memcpy(buf.data(), SZ_SIGNATURE, SZ_SIGNATURE_LEN);
    buf[SZ_MAJOR] = 0;
    buf[SZ_MINOR] = 4;
    const uint64_t off = le64(&buf[SZ_NEXT_OFFSET]), len = le64(&buf[SZ_NEXT_SIZE]);
    const size_t body = buf.size() - SZ_START_HEADER;
    if (off <= body && len <= body - off)
        put_le32(&buf[SZ_NEXT_CRC], (uint32_t)crc32(0, &buf[SZ_START_HEADER + off], (uInt)len));
    put_le32(&buf[SZ_START_CRC],
             (uint32_t)crc32(0, &buf[SZ_NEXT_OFFSET], SZ_START_HEADER - SZ_NEXT_OFFSET));
    return buf;
}

struct sink {
    uint64_t got, cap;
    std::vector<unsigned char> *keep; // the member's bytes, when an oracle wants them
};

inline int put(void *ctx, const unsigned char *p, size_t n) {
    sink *s = (sink *)ctx;
    volatile unsigned char touch = n ? p[n - 1] : 0; // the bytes must be readable
    (void)touch;
    s->got += n;
    if (s->keep && s->got <= s->cap) s->keep->insert(s->keep->end(), p, p + n);
    return s->got > s->cap ? -1 : 0;
}

// An oracle over one member: the archive's bytes, the member, whether the reader
// extracted it, and the bytes it gave.
typedef void (*member_oracle)(const unsigned char *buf, size_t size, const lc_arc_member *e,
                              bool ok, const std::vector<unsigned char> &got);

// `open` (may be null) is given the archive while it is open, for the oracle.
inline void run_archive(unsigned char *buf, size_t size, member_oracle oracle = nullptr,
                        const lc_arc **open = nullptr) {
    FILE *fp = fmemopen(buf, size, "rb");
    if (!fp) return;
    lc_arc a;
    char err[512];
    if (lc_arc_open_fp(fp, &a, err, sizeof err) == 0) {
        if (a.count <= 0 || a.count > LC_ARC_MAX_MEMBERS) abort();
        if (open) *open = &a;
        std::vector<unsigned char> got;
        sink s{0, 4u << 20, oracle ? &got : nullptr};
        for (int32_t i = 0; i < a.count && i < 64; i++) {
            const lc_arc_member *e = &a.m[i];
            if (e->safe && !lc_arc_name_ok(e->name)) abort();
            char path[1200];
            if (lc_arc_path(&a, i, "out", path, sizeof path) == 0 && !e->safe) abort();
            if (e->dir || !e->usable || s.got > s.cap) continue;
            const uint64_t before = s.got;
            std::atomic<int64_t> done{0};
            got.clear();
            const bool ok = lc_arc_extract_to(&a, i, put, &s, &done, nullptr, err, sizeof err) == 0;
            if (ok) {
                if (s.got - before != e->size || (uint64_t)done.load() != e->size) abort();
            } else if (!err[0]) {
                abort(); // every failure has its text
            }
            if (oracle && s.got <= s.cap) oracle(buf, size, e, ok, got);
        }
        lc_arc_close(&a);
    } else if (!err[0]) {
        abort();
    }
    fclose(fp);
}

} // namespace
