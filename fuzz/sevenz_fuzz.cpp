// Any bytes as a .7z archive: the signature is put in front and both header CRCs are made
// to match, so that changed bytes reach the header parser and the decoders instead of
// stopping at a checksum. Then open, list and extract every member through the reader.
#include <zlib.h>

#include <vector>

#include "arc_fuzz.h"
#include "core/bytes.h"
#include "disc_import/archive/sevenz_format.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::vector<unsigned char> buf(SZ_START_HEADER > size ? SZ_START_HEADER : size, 0);
    memcpy(buf.data(), data, size);
    memcpy(buf.data(), SZ_SIGNATURE, SZ_SIGNATURE_LEN);
    buf[SZ_MAJOR] = 0;
    buf[SZ_MINOR] = 4;
    const uint64_t off = le64(&buf[SZ_NEXT_OFFSET]), len = le64(&buf[SZ_NEXT_SIZE]);
    const size_t body = buf.size() - SZ_START_HEADER;
    if (off <= body && len <= body - off)
        put_le32(&buf[SZ_NEXT_CRC], (uint32_t)crc32(0, &buf[SZ_START_HEADER + off], (uInt)len));
    put_le32(&buf[SZ_START_CRC],
             (uint32_t)crc32(0, &buf[SZ_NEXT_OFFSET], SZ_START_HEADER - SZ_NEXT_OFFSET));
    run_archive(buf.data(), buf.size());
    return 0;
}
