#include "presentation/ring.h"

lay_outline lay_ring(double sc, const lay_plate &p) {
    // The outline moved out by RING_GAP everywhere: the straight sides by the gap, and the
    // 45-degree cuts by the gap too, which moves their ends along the sides by
    // gap * (sqrt(2) - 1). A plate without cut corners gets square ones (the two points of
    // each cut meet at the corner).
    const double g = RING_GAP, k = p.cut > 0 ? RING_GAP * 0.41421356237309515 : g;
    const double l = p.box.l - g, t = p.box.t - g, r = p.box.r + g, b = p.box.b + g;
    const double c = p.cut;
    const double x[RING_POINTS] = {l, p.box.l + c - k, r, r, p.box.r - c + k, l};
    const double y[RING_POINTS] = {p.box.t + c - k, t, t, p.box.b - c + k, b, b};
    lay_outline out;
    for (int i = 0; i < RING_POINTS; i++) {
        out.x[i] = lay_p(sc, x[i]);
        out.y[i] = lay_p(sc, y[i]);
    }
    int w = lay_p(sc, RING_W), e = lay_p(sc, RING_EDGE);
    out.light = w < RING_MIN_W ? RING_MIN_W : w;
    out.dark = out.light + 2 * (e < RING_MIN_EDGE ? RING_MIN_EDGE : e);
    return out;
}
