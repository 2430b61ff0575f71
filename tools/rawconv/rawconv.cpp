// Turns a straight-alpha RGBA pixel dump (as ImageMagick writes with `RGBA:`) into the
// launcher's .raw image: "QV2R", width, height (little-endian int32), then premultiplied
// BGRA rows from top to bottom.
//   rawconv WIDTH HEIGHT IN.rgba OUT.raw
#include <cstdio>
#include <cstdlib>
#include <vector>

static void put32(unsigned char *p, int v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)((unsigned)v >> (8 * i));
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: rawconv WIDTH HEIGHT IN.rgba OUT.raw\n");
        return 2;
    }
    int w = atoi(argv[1]), h = atoi(argv[2]);
    if (w <= 0 || h <= 0) {
        fprintf(stderr, "rawconv: bad size %sx%s\n", argv[1], argv[2]);
        return 2;
    }
    size_t n = (size_t)w * (size_t)h * 4;
    std::vector<unsigned char> px(n);
    FILE *in = fopen(argv[3], "rb");
    if (!in || fread(px.data(), 1, n, in) != n) {
        fprintf(stderr, "rawconv: %s does not hold %dx%d RGBA pixels\n", argv[3], w, h);
        return 1;
    }
    fclose(in);
    for (size_t i = 0; i < n; i += 4) {
        unsigned r = px[i], g = px[i + 1], b = px[i + 2], a = px[i + 3];
        // Premultiply with rounding so that no colour byte exceeds its alpha.
        px[i] = (unsigned char)((b * a + 127) / 255);
        px[i + 1] = (unsigned char)((g * a + 127) / 255);
        px[i + 2] = (unsigned char)((r * a + 127) / 255);
        px[i + 3] = (unsigned char)a;
    }
    unsigned char hdr[12] = {'Q', 'V', '2', 'R'};
    put32(hdr + 4, w);
    put32(hdr + 8, h);
    FILE *out = fopen(argv[4], "wb");
    if (!out || fwrite(hdr, 1, 12, out) != 12 || fwrite(px.data(), 1, n, out) != n ||
        fclose(out) != 0) {
        fprintf(stderr, "rawconv: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
