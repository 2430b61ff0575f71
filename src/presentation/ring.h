// The focus ring: a light line with a dark edge on either side around the plate of the
// focused element, following the plate's outline (the buttons' cut top-left and
// bottom-right corners), in design units scaled like the rest of the screen. Portable.
#pragma once
#include "presentation/layout.h"

// The outline of an element's plate in design units: its box and the size of the two cut
// corners (0: a plain rectangle). The buttons' plates are drawn in launcher/art (play.svg,
// select.svg) at their hit regions' corners.
struct lay_plate {
    lay_rect box;
    int cut;
};
inline constexpr lay_plate PLATE_PLAY = {{632, 181, 1195, 371}, 34};
inline constexpr lay_plate PLATE_SEL = {{720, 404, 1244, 504}, 22};
// The offer of a found dump (R_OFFER) is framed by a line 4 units inside its region; the
// ring goes round that frame, clear of the status panel above it.
inline constexpr lay_plate PLATE_FOUND = {
    {R_OFFER.l + 4, R_OFFER.t + 4, R_OFFER.r - 4, R_OFFER.b - 4}, 0};
// The language control is framed by a line 4 units inside its region, like the offer.
inline constexpr lay_plate PLATE_LANG = {{R_LANG.l + 4, R_LANG.t + 4, R_LANG.r - 4, R_LANG.b - 4},
                                         0};

// Design units: from the plate's edge to the middle of the ring's line, the light line's
// width and the dark edge on either side of it. The ring reaches RING_REACH beyond the
// plate: between PLAY and SELECT FILES, above the status panel and between the panel and
// the offer below it there is room for it.
inline constexpr int RING_GAP = 8;
inline constexpr int RING_W = 4;
inline constexpr int RING_EDGE = 2;
inline constexpr int RING_REACH = RING_GAP + RING_W / 2 + RING_EDGE;
// Fewest pixels for the light line and for each edge, so the ring stays clear when small.
inline constexpr int RING_MIN_W = 2;
inline constexpr int RING_MIN_EDGE = 1;

inline constexpr int RING_POINTS = 6;

// The ring in pixels: the corners of its middle line (from the cut top-left corner round
// clockwise), the light line's width and the dark line's under it (the light one and both
// edges).
struct lay_outline {
    int x[RING_POINTS], y[RING_POINTS];
    int light, dark;
};
lay_outline lay_ring(double sc, const lay_plate &p);
