#include "presentation/raw_header.h"

#include <cstdint>
#include <cstring>

#include "core/bytes.h"

int raw_header(const unsigned char *hdr, size_t n, int *w, int *h) {
    if (n < 12 || memcmp(hdr, "QV2R", 4) != 0) return 0;
    int32_t iw = (int32_t)le32(hdr + 4), ih = (int32_t)le32(hdr + 8);
    if (iw <= 0 || ih <= 0) return 0;
    // A bitmap's size is a 32-bit quantity in GDI; a larger product would wrap there and
    // leave a small bitmap for a large read.
    if ((uint64_t)iw * (uint64_t)ih * 4 > INT32_MAX) return 0;
    *w = iw;
    *h = ih;
    return 1;
}
