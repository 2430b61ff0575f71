// The .raw header check over any bytes, against the rule worked out independently: the
// pixel byte count is taken in 128 bits, so no wrap can hide a size that does not fit.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "presentation/raw_header.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    int w = 0, h = 0;
    int r = raw_header(data, size, &w, &h);
    bool want = false;
    if (size >= 12 && memcmp(data, "QV2R", 4) == 0) {
        int32_t iw, ih;
        memcpy(&iw, data + 4, 4); // the build machine is little-endian, as the format is
        memcpy(&ih, data + 8, 4);
        __int128 bytes = (__int128)iw * ih * 4;
        want = iw > 0 && ih > 0 && bytes <= INT32_MAX;
        if (want && (w != iw || h != ih)) abort();
    }
    if (r != (want ? 1 : 0)) abort();
    return 0;
}
