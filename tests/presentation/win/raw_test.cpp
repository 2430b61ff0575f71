// The .raw loader and the resampling of the scaled copies, on real GDI bitmaps.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/lc_file.h"
#include "presentation/win/gfx.h"
#include "shell/win/launcher.h"
#include "support/exedir.h"

namespace {

using bytes = std::vector<unsigned char>;

// A launcher folder with its artwork folder.
class Raw : public fx::TempExedir {
  protected:
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before the folder is used.
    void SetUp() override {
        fx::TempExedir::SetUp();
        if (HasFatalFailure()) return;
        lc_mkdirs(at("launcher/assets").c_str());
    }
    void asset(const char *name, const bytes &b) {
        put(std::string("launcher/assets/") + name, std::string(b.begin(), b.end()));
    }
    // npx counts the bytes after the 12-byte header, not pixels: a 3 x 2 image needs 3 * 2 * 4 =
    // 24. It is separate from w and h so that a header can disagree with the file's length.
    static bytes raw(const char *magic, int32_t w, int32_t h, size_t npx) {
        bytes b(12 + npx);
        memcpy(b.data(), magic, 4);
        memcpy(b.data() + 4, &w, 4);
        memcpy(b.data() + 8, &h, 4);
        for (size_t i = 0; i < npx; i++) b[12 + i] = (unsigned char)(i * 7 + 3);
        return b;
    }
    static const unsigned char *bits(const img &im) {
        // Only a DIB section fills the whole DIBSECTION; another bitmap returns a smaller size and
        // gives nullptr here. The pointer is into the bitmap's own memory, so it must not outlive
        // the bitmap.
        DIBSECTION ds;
        if (GetObjectW(im.bmp, sizeof ds, &ds) != sizeof ds) return nullptr;
        return (const unsigned char *)ds.dsBm.bmBits;
    }
};

TEST_F(Raw, LoadCases) {
    // A 3 x 2 image takes 24 bytes, so 23 must fail and 124 may load. The last file is 11 bytes,
    // one short of a header.
    const struct {
        const char *name;
        bytes data;
        int ok;
    } cases[] = {
        {"exact.raw", raw("QV2R", 3, 2, 24), 1},
        {"extra.raw", raw("QV2R", 3, 2, 24 + 100), 1},
        {"short.raw", raw("QV2R", 3, 2, 23), 0},
        {"lower.raw", raw("qv2r", 3, 2, 24), 0},
        {"zerow.raw", raw("QV2R", 0, 2, 24), 0},
        {"negh.raw", raw("QV2R", 3, -2, 24), 0},
        {"header.raw", bytes{'Q', 'V', '2', 'R', 3, 0, 0, 0, 2, 0, 0}, 0},
    };
    for (auto &c : cases) {
        asset(c.name, c.data);
        img im = {};
        EXPECT_EQ(load_raw(c.name, im), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(im.w, 3);
        EXPECT_EQ(im.h, 2);
        const unsigned char *px = bits(im);
        ASSERT_NE(px, nullptr);
        // The bytes go unchanged into the top-down bitmap.
        EXPECT_EQ(memcmp(px, c.data.data() + 12, 24), 0) << c.name;
    }
    img im = {};
    EXPECT_EQ(load_raw("missing.raw", im), 0);
}

TEST_F(Raw, ScaledCopies) {
    // A premultiplied image: an opaque blue block inside a transparent border.
    const int w = 40, h = 20;
    bytes b = raw("QV2R", w, h, (size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char *p = &b[12 + ((size_t)y * w + x) * 4];
            bool in = x >= 4 && x < 36 && y >= 4 && y < 16;
            p[0] = in ? 0xc0 : 0;
            p[1] = in ? 0x60 : 0;
            p[2] = in ? 0x20 : 0;
            p[3] = in ? 0xff : 0;
        }
    asset("btn.raw", b);
    img src = {}, same = {}, half = {};
    ASSERT_EQ(load_raw("btn.raw", src), 1);
    // Both images now hold the same handles, so code that frees them must compare the bitmaps
    // first or it deletes one twice.
    scale_img(src, same, w, h);
    EXPECT_EQ(same.bmp, src.bmp); // the same size shares the bitmap
    EXPECT_EQ(same.dc, src.dc);
    // 30 x 15 is three quarters of the source, so the block lands on about x 3 to 27, y 3 to 12.
    // Pixel (15, 7) is well inside it and pixel (0, 0) well outside, away from blended edges.
    scale_img(src, half, 30, 15);
    ASSERT_NE(half.bmp, src.bmp);
    EXPECT_EQ(half.w, 30);
    EXPECT_EQ(half.h, 15);
    const unsigned char *px = bits(half);
    ASSERT_NE(px, nullptr);
    const unsigned char *mid = px + ((size_t)7 * 30 + 15) * 4;
    EXPECT_EQ(mid[0], 0xc0);
    EXPECT_EQ(mid[1], 0x60);
    EXPECT_EQ(mid[2], 0x20);
    EXPECT_EQ(mid[3], 0xff); // alpha survives the scaling
    EXPECT_EQ(px[3], 0);     // and so does transparency
    // Premultiplied colour may not exceed its alpha, also in the blended edge pixels. ASSERT stops
    // at the first bad one instead of reporting up to 1350.
    for (int i = 0; i < 30 * 15 * 4; i += 4)
        for (int c = 0; c < 3; c++) ASSERT_LE(px[i + c], px[i + 3]) << i;
}

TEST(Status, CutTo599Units) {
    std::string t(700, 'x');
    t[598] = 'a';
    t[599] = 'b';
    set_status(t.c_str(), 1);
    // Index 598 is the last unit kept, so the 'a' there survives and the 'b' after it is dropped.
    EXPECT_EQ(wcslen(g_status), 599u);
    EXPECT_EQ(g_status[598], L'a');
    EXPECT_EQ(g_err, 1);
    set_status("", 0);
    EXPECT_EQ(g_status[0], 0);
    EXPECT_EQ(g_err, 0);
}

TEST(Over, UsesTheScale) {
    double keep = g_sc;
    g_sc = 0.5;
    // At scale 0.5 the window pixel (357, 200) stands for (714, 400) in layout units, and x 625
    // for 1250, past the button's right edge.
    EXPECT_EQ(over(357, 200, R_SEL), 1);
    EXPECT_EQ(over(625, 200, R_SEL), 0);
    EXPECT_EQ(over(312, 88, R_PLAY), 1);
    EXPECT_EQ(over(602, 100, R_PLAY), 0); // 1204 >= 1203
    g_sc = keep;
}

} // namespace
