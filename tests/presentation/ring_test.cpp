// The focus ring's geometry: its corners at full scale, and at the scales of the three
// screen sizes that it stays clear: off the plate it surrounds, off the other button and
// the status panel, inside the window, and never thinner than its minimum.
#include <gtest/gtest.h>

#include "presentation/ring.h"

namespace {

struct box {
    int l, t, r, b;
};

// The pixels the ring's dark line covers, inner and outer: its middle line's extent, less
// or plus half the line.
box outer(const lay_outline &g) {
    box o = {g.x[0], g.y[0], g.x[0], g.y[0]};
    for (int i = 1; i < RING_POINTS; i++) {
        o.l = g.x[i] < o.l ? g.x[i] : o.l;
        o.r = g.x[i] > o.r ? g.x[i] : o.r;
        o.t = g.y[i] < o.t ? g.y[i] : o.t;
        o.b = g.y[i] > o.b ? g.y[i] : o.b;
    }
    int h = (g.dark + 1) / 2;
    return {o.l - h, o.t - h, o.r + h, o.b + h};
}
box inner(const lay_outline &g) {
    box o = outer(g);
    int d = 2 * ((g.dark + 1) / 2);
    return {o.l + d, o.t + d, o.r - d, o.b - d};
}

box px(double sc, const lay_rect &r) {
    return {lay_p(sc, r.l), lay_p(sc, r.t), lay_p(sc, r.r), lay_p(sc, r.b)};
}

TEST(Ring, CornersAtFullScale) {
    lay_outline g = lay_ring(1.0, PLATE_SEL);
    // The plate (720, 404)-(1244, 504) with 22-unit cuts, moved out by 8: the cuts' ends
    // move 8 * (sqrt 2 - 1) = 3.31 along the sides.
    const int x[] = {712, 739, 1252, 1252, 1225, 712};
    const int y[] = {423, 396, 396, 485, 512, 512};
    for (int i = 0; i < RING_POINTS; i++) {
        EXPECT_EQ(g.x[i], x[i]) << i;
        EXPECT_EQ(g.y[i], y[i]) << i;
    }
    EXPECT_EQ(g.light, RING_W);
    EXPECT_EQ(g.dark, RING_W + 2 * RING_EDGE);
    // A plate without cuts gets a plain rectangle.
    lay_outline r = lay_ring(1.0, lay_plate{{100, 200, 300, 260}, 0});
    const int rx[] = {92, 92, 308, 308, 308, 92};
    const int ry[] = {192, 192, 192, 268, 268, 268};
    for (int i = 0; i < RING_POINTS; i++) {
        EXPECT_EQ(r.x[i], rx[i]) << i;
        EXPECT_EQ(r.y[i], ry[i]) << i;
    }
}

TEST(Ring, ClearAtEveryScreenSize) {
    const int sizes[][2] = {{1920, 1080}, {1366, 768}, {1024, 768}, {800, 600}};
    for (auto &s : sizes) {
        lay_fit sc = lay_scale(s[0], s[1]);
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " at " << sc.sc);
        lay_outline play = lay_ring(sc.sc, PLATE_PLAY), sel = lay_ring(sc.sc, PLATE_SEL);
        for (const lay_outline *g : {&play, &sel}) {
            EXPECT_GE(g->light, RING_MIN_W);
            EXPECT_GE(g->dark, g->light + 2 * RING_MIN_EDGE);
            box o = outer(*g);
            EXPECT_GE(o.l, 0);
            EXPECT_GE(o.t, 0);
            EXPECT_LE(o.r, sc.cw);
            EXPECT_LE(o.b, sc.ch);
        }
        box pp = px(sc.sc, PLATE_PLAY.box), sp = px(sc.sc, PLATE_SEL.box);
        box panel = px(sc.sc, PANEL);
        // Off its own plate.
        box pi = inner(play), si = inner(sel);
        EXPECT_LT(pi.l, pp.l);
        EXPECT_LT(pi.t, pp.t);
        EXPECT_GT(pi.r, pp.r);
        EXPECT_GT(pi.b, pp.b);
        EXPECT_LT(si.l, sp.l);
        EXPECT_LT(si.t, sp.t);
        EXPECT_GT(si.r, sp.r);
        EXPECT_GT(si.b, sp.b);
        // Off the other plate and the panel.
        EXPECT_LT(outer(play).b, sp.t);
        EXPECT_GT(outer(sel).t, pp.b);
        EXPECT_LT(outer(sel).b, panel.t);
        EXPECT_LT(outer(sel).r, panel.r);
        // The offer's ring goes round its frame, below the panel and inside the window.
        lay_outline found = lay_ring(sc.sc, PLATE_FOUND);
        box fo = outer(found), fi = inner(found), offer = px(sc.sc, R_OFFER);
        EXPECT_GE(fo.t, panel.b);
        EXPECT_LE(fo.b, sc.ch);
        EXPECT_LE(fi.l, offer.l + lay_p(sc.sc, 4));
        EXPECT_GE(fi.r, offer.r - lay_p(sc.sc, 4));
        EXPECT_GE(found.light, RING_MIN_W);
    }
}

} // namespace
