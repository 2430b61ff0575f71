/*
 * Scales an image in two passes, across and then down. For one axis, taps works out which source
 * pixels each destination pixel overlaps and with what share; resample calls it once for the
 * columns and once for the rows. The first pass brings the source rows to dw pixels in a buffer of
 * doubles, and the second mixes those rows into dst.
 */
#include "presentation/resample.h"

#include <cstdlib>
#include <vector>

namespace {

struct tap {
    int first;             // first source index
    std::vector<double> w; // weights of first, first + 1, ... (summing to 1)
};

// The source pixels that destination pixel d covers, with the share of each.
std::vector<tap> taps(int sn, int dn) {
    std::vector<tap> t((size_t)dn);
    double step = (double)sn / dn;
    for (int d = 0; d < dn; d++) {
        // From 3 pixels to 2 the step is 1.5: d = 0 covers 0 to 1.5, so first is 0 with weights
        // 2/3 and 1/3; d = 1 covers 1.5 to 3, so first is 1 with 1/3 and 2/3.
        double a = d * step, b = (d + 1) * step;
        int i = (int)a;
        t[(size_t)d].first = i;
        // The test against sn keeps the index inside the image if rounding puts the last b just
        // above sn.
        for (; i < sn && i < b; i++) {
            double lo = i > a ? i : a, hi = i + 1 < b ? i + 1 : b;
            if (hi > lo) t[(size_t)d].w.push_back((hi - lo) / step);
        }
    }
    return t;
}

} // namespace

int resample(const uint8_t *src, int sw, int sh, uint8_t *dst, int dw, int dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return -1;
    std::vector<tap> tx = taps(sw, dw), ty = taps(sh, dh);
    // Rows first, kept in doubles so the columns pass rounds only once.
    double *mid = (double *)malloc((size_t)dw * (size_t)sh * 4 * sizeof(double));
    if (!mid) return -1;
    for (int y = 0; y < sh; y++) {
        const uint8_t *row = src + (size_t)y * (size_t)sw * 4;
        double *out = &mid[(size_t)y * (size_t)dw * 4];
        for (int x = 0; x < dw; x++) {
            const tap &t = tx[(size_t)x];
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.w.size(); k++) {
                const uint8_t *p = row + (size_t)(t.first + (int)k) * 4;
                for (int c = 0; c < 4; c++) acc[c] += p[c] * t.w[k];
            }
            for (int c = 0; c < 4; c++) out[x * 4 + c] = acc[c];
        }
    }
    for (int y = 0; y < dh; y++) {
        const tap &t = ty[(size_t)y];
        uint8_t *out = dst + (size_t)y * (size_t)dw * 4;
        for (int x = 0; x < dw; x++) {
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.w.size(); k++) {
                const double *p = &mid[((size_t)(t.first + (int)k) * (size_t)dw + (size_t)x) * 4];
                for (int c = 0; c < 4; c++) acc[c] += p[c] * t.w[k];
            }
            for (int c = 0; c < 4; c++) {
                // Adding 0.5 before the truncation rounds to nearest: 127.5 gives 128, 127.4 gives
                // 127.
                int v = (int)(acc[c] + 0.5);
                out[x * 4 + c] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    free(mid);
    return 0;
}
