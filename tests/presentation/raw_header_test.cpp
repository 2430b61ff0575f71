// The .raw header check: magic, sizes and the pixel byte count that a bitmap can hold.
#include "presentation/raw_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Builds the 12 header bytes: four of magic, then width and height, each low byte first. The
// shifts work on uint32_t, so a negative size is stored as its two's complement: -3 becomes FD FF
// FF FF.
std::vector<unsigned char> hdr(const char *magic, int32_t w, int32_t h) {
    std::vector<unsigned char> b(12);
    memcpy(b.data(), magic, 4);
    for (int i = 0; i < 4; i++) {
        b[4 + i] = (unsigned char)((uint32_t)w >> (8 * i));
        b[8 + i] = (unsigned char)((uint32_t)h >> (8 * i));
    }
    return b;
}

} // namespace

// A byte count of 2^32 + 2^18 cut to 32 bits is 262144, which looks small enough, so the limit has
// to be tested on a wider product.
TEST(RawHeader, Cases) {
    const struct {
        const char *what;
        std::vector<unsigned char> h;
        // The length passed to raw_header, separate from the vector's size: "short" passes 11
        // although all 12 bytes are there.
        size_t n;
        int ok;
    } cases[] = {
        {"plain", hdr("QV2R", 1372, 784), 12, 1},
        {"one pixel", hdr("QV2R", 1, 1), 12, 1},
        {"short", hdr("QV2R", 3, 2), 11, 0},
        {"lower-case magic", hdr("qv2r", 3, 2), 12, 0},
        {"one magic byte off", hdr("QV2S", 3, 2), 12, 0},
        {"zero width", hdr("QV2R", 0, 2), 12, 0},
        {"zero height", hdr("QV2R", 3, 0), 12, 0},
        {"negative width", hdr("QV2R", -3, 2), 12, 0},
        {"negative height", hdr("QV2R", 3, -2), 12, 0},
        {"largest that fits", hdr("QV2R", 16384, 32767), 12, 1}, // 2^31 - 2^16 bytes
        {"one row more", hdr("QV2R", 16384, 32768), 12, 0},      // 2^31 bytes
        {"wraps in 32 bits", hdr("QV2R", 65536, 16385), 12, 0},  // 2^32 + 2^18 bytes
        {"largest sizes", hdr("QV2R", INT32_MAX, INT32_MAX), 12, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // No case has a size of -7, so any write by a failed check shows.
        int w = -7, h = -7;
        EXPECT_EQ(raw_header(c.h.data(), c.n, &w, &h), c.ok);
        if (c.ok) {
            int32_t ww, hh;
            memcpy(&ww, c.h.data() + 4, 4);
            memcpy(&hh, c.h.data() + 8, 4);
            EXPECT_EQ(w, ww);
            EXPECT_EQ(h, hh);
        } else {
            EXPECT_EQ(w, -7); // untouched on failure
            EXPECT_EQ(h, -7);
        }
    }
}
