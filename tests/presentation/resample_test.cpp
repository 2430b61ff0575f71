// The resampler keeps all four bytes: uniform areas stay exact, alpha is averaged like
// the colours, and premultiplied pixels stay premultiplied.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "presentation/resample.h"

namespace {

// Fills a w x h image from f, row by row without padding. The lowest byte of the returned value
// goes to byte 0 of the pixel and the highest, alpha, to byte 3.
std::vector<uint8_t> image(int w, int h, uint32_t (*f)(int x, int y)) {
    std::vector<uint8_t> v((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t p = f(x, y);
            for (int c = 0; c < 4; c++) v[((size_t)y * w + x) * 4 + c] = (uint8_t)(p >> (8 * c));
        }
    return v;
}

TEST(Resample, UniformStaysExactAtAnyScale) {
    auto src = image(536, 115, [](int, int) -> uint32_t { return 0xffc06020u; });
    // Two reductions, the unchanged size, a single pixel and an enlargement, since each can round
    // its weights differently.
    const int sizes[][2] = {{462, 99}, {376, 81}, {536, 115}, {1, 1}, {700, 200}};
    for (auto &s : sizes) {
        std::vector<uint8_t> dst((size_t)s[0] * s[1] * 4);
        ASSERT_EQ(resample(src.data(), 536, 115, dst.data(), s[0], s[1]), 0);
        for (size_t i = 0; i < dst.size(); i += 4) {
            ASSERT_EQ(dst[i], 0x20) << s[0];
            ASSERT_EQ(dst[i + 1], 0x60);
            ASSERT_EQ(dst[i + 2], 0xc0);
            ASSERT_EQ(dst[i + 3], 0xff);
        }
    }
}

TEST(Resample, HalvingAveragesBlocksAlphaIncluded) {
    // 2x2 blocks: opaque white, transparent, and two half-covered pixels.
    auto src = image(4, 2, [](int x, int y) -> uint32_t {
        if (x < 2) return 0xffffffffu;
        return (x + y) % 2 ? 0x80808080u : 0u;
    });
    std::vector<uint8_t> dst(2 * 1 * 4);
    ASSERT_EQ(resample(src.data(), 4, 2, dst.data(), 2, 1), 0);
    for (int c = 0; c < 4; c++) EXPECT_EQ(dst[c], 255);
    // The right block holds 0 and 0x80 twice each in every byte: (0 + 128 + 128 + 0) / 4 = 64.
    for (int c = 0; c < 4; c++) EXPECT_EQ(dst[4 + c], 64);
}

TEST(Resample, PremultipliedStaysPremultiplied) {
    auto src = image(97, 53, [](int x, int y) -> uint32_t {
        uint32_t a = (uint32_t)((x * 37 + y * 11) % 256);
        // The factor runs from 0 to 6 sixths, so c never exceeds a and equals it at 6: a = 255
        // gives 1530 / 6 = 255. Those equal pixels leave no slack, so colour rounded up more than
        // alpha would fail below.
        uint32_t c = a * (uint32_t)((x + y) % 7) / 6;
        return a << 24 | c << 16 | (a / 2) << 8 | c;
    });
    std::vector<uint8_t> dst(61 * 29 * 4);
    ASSERT_EQ(resample(src.data(), 97, 53, dst.data(), 61, 29), 0);
    for (size_t i = 0; i < dst.size(); i += 4)
        for (int c = 0; c < 3; c++) ASSERT_LE(dst[i + c], dst[i + 3]) << i;
}

TEST(Resample, EdgesKeepTheirSide) {
    // A left half red and a right half blue, scaled by 3/4: no blue on the left quarter.
    auto src =
        image(400, 4, [](int x, int) -> uint32_t { return x < 200 ? 0xff0000ffu : 0xffff0000u; });
    std::vector<uint8_t> dst(300 * 3 * 4);
    ASSERT_EQ(resample(src.data(), 400, 4, dst.data(), 300, 3), 0);
    EXPECT_EQ(dst[0], 255);
    EXPECT_EQ(dst[2], 0);
    // The colour change at source column 200 falls at 200 * 3/4 = 150. Column 149 covers source
    // 198.67 to 200 and column 150 covers 200 to 201.33, so neither mixes the two sides.
    EXPECT_EQ(dst[149 * 4 + 0], 255);
    EXPECT_EQ(dst[150 * 4 + 2], 255);
}

// One call has an empty source and the other a negative target height, so both ends of the size
// check are covered.
TEST(Resample, RejectsEmptySizes) {
    uint8_t px[4] = {};
    EXPECT_EQ(resample(px, 0, 1, px, 1, 1), -1);
    EXPECT_EQ(resample(px, 1, 1, px, 1, -1), -1);
}

} // namespace
