// The .raw format: "QV2R", width, height (little-endian int32), then top-down BGRA rows
// already premultiplied, which is exactly a 32-bit top-down DIB's memory.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/lc_file.h"
#include "presentation/raw_header.h"
#include "presentation/resample.h"
#include "presentation/win/gfx.h"

// A top-down 32-bit DIB section selected into a fresh memory DC; null bits on failure.
static void *new_dib(img &out, int w, int h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC screen = GetDC(nullptr);
    out.bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    out.dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!out.bmp || !bits) return nullptr;
    SelectObject(out.dc, out.bmp);
    return bits;
}

// The artwork file `name` opened for reading with its header read and checked; null when
// it is missing, its path would be cut, or its header is not a usable one.
static FILE *open_raw(const char *name, int *w, int *h) {
    char path[LC_FMT_CAP];
    int n = snprintf(path, sizeof path, "%slauncher/assets/%s", g_exedir, name);
    if (n < 0 || n >= (int)sizeof path) return nullptr;
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return nullptr;
    unsigned char hdr[12];
    if (raw_header(hdr, fread(hdr, 1, 12, fp), w, h) != 1) {
        fclose(fp);
        return nullptr;
    }
    return fp;
}

int raw_size(const char *name, int *w, int *h) {
    FILE *fp = open_raw(name, w, h);
    if (!fp) return 0;
    fclose(fp);
    return 1;
}

int load_raw(const char *name, img &out) {
    int w, h;
    FILE *fp = open_raw(name, &w, &h);
    if (!fp) return 0;
    void *bits = new_dib(out, w, h);
    if (!bits) {
        fclose(fp);
        return 0;
    }
    uint64_t n = (uint64_t)w * (uint64_t)h * 4;
    size_t got = fread(bits, 1, (size_t)n, fp);
    fclose(fp);
    out.w = w;
    out.h = h;
    return got == n ? 1 : 0;
}

void free_img(img &im) {
    if (im.dc) DeleteDC(im.dc);
    if (im.bmp) DeleteObject(im.bmp);
    im = {};
}

void scale_img(const img &src, img &dst, int width, int height) {
    if (width == src.w && height == src.h) {
        dst = src;
        return;
    }
    void *bits = new_dib(dst, width, height);
    dst.w = width;
    dst.h = height;
    // The halftone stretch leaves the alpha byte zero, which would make the buttons'
    // per-pixel blend add their colours to the background; resampling all four bytes
    // keeps the premultiplied alpha. The halftone stretch stays as the fallback.
    DIBSECTION ds;
    if (bits && GetObjectW(src.bmp, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBits &&
        resample((const uint8_t *)ds.dsBm.bmBits, src.w, src.h, (uint8_t *)bits, width, height) ==
            0) {
        GdiFlush();
        return;
    }
    SetStretchBltMode(dst.dc, HALFTONE);
    SetBrushOrgEx(dst.dc, 0, 0, nullptr);
    StretchBlt(dst.dc, 0, 0, width, height, src.dc, 0, 0, src.w, src.h, SRCCOPY);
}
