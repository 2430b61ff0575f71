// Any bytes as a .zip archive: open, list and extract every member through the reader;
// nothing may be read or written out of bounds, hang, or end without a text. Each deflate
// member is also inflated by zlib from the same bytes of the archive (where the reader
// says they start, as many as it says are packed): the bytes both give agree as far as
// both go; a member the reader extracts zlib inflates at least as far; and a member that
// zlib inflates to its end from exactly its packed bytes, to its size and CRC, the reader
// extracts.
#include <zlib.h>

#include <vector>

#include "arc_fuzz.h"

namespace {

void against_zlib(const unsigned char *buf, size_t size, const lc_arc_member *e, bool ok,
                  const std::vector<unsigned char> &got) {
    if (e->method != 8 || e->at > size || e->packed > size - e->at || e->size > (4u << 20)) return;
    std::vector<unsigned char> out((size_t)e->size + 1);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) abort();
    z.next_in = const_cast<unsigned char *>(buf + e->at);
    z.avail_in = (uInt)e->packed;
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int r = Z_OK;
    while (r == Z_OK && z.avail_out) {
        uInt before = z.avail_in + z.avail_out;
        r = inflate(&z, Z_FINISH);
        if (r == Z_BUF_ERROR || (r == Z_OK && z.avail_in + z.avail_out == before)) break;
    }
    const size_t made = out.size() - z.avail_out;
    const bool whole = r == Z_STREAM_END && z.avail_in == 0 && made == e->size;
    inflateEnd(&z);
    const size_t n = made < got.size() ? made : got.size();
    if (n && memcmp(out.data(), got.data(), n) != 0) abort();
    if (ok && made < e->size) abort();
    if (whole && (!e->has_crc || crc32(0, out.data(), (uInt)made) == e->crc) && !ok) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size == 0) return 0;
    std::vector<unsigned char> buf(data, data + size);
    run_archive(buf.data(), buf.size(), against_zlib);
    return 0;
}
