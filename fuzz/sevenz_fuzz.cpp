// Any bytes as a .7z archive: the signature is put in front and both header CRCs are made
// to match, so that changed bytes reach the header parser and the decoders instead of
// stopping at a checksum. Then open, list and extract every member through the reader.
#include <zlib.h>

#include <vector>

#include "arc_fuzz.h"

namespace {

void put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

uint64_t get64(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::vector<unsigned char> buf(32 > size ? 32 : size, 0);
    memcpy(buf.data(), data, size);
    static const unsigned char sig[8] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    memcpy(buf.data(), sig, 8);
    const uint64_t off = get64(&buf[12]), len = get64(&buf[20]);
    if (off <= buf.size() - 32 && len <= buf.size() - 32 - off)
        put32(&buf[28], (uint32_t)crc32(0, &buf[32 + off], (uInt)len));
    put32(&buf[8], (uint32_t)crc32(0, &buf[12], 20));
    run_archive(buf.data(), buf.size());
    return 0;
}
