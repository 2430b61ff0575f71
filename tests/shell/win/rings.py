"""Whether the focus ring goes round each plate in a screenshot (tests/shell/win/focus.sh and
tests/disc_import/win/found.sh). The ring lies RING_GAP (8) design units outside a plate
(src/presentation/ring.h), its light line p(4) pixels wide (at least 2) with black edges on
either side. Samples along the straight parts of its four sides: the middle of the line is
white, the pixels just beyond the light line on both sides are black.

    python3 rings.py SHOT.rgb SCREEN_W CLIENT_X CLIENT_Y SCALE NAME:L,T,R,B,CUT ...

prints "NAME=on" (90 % of the samples), "NAME=off" (at most 10 % white) or
"NAME=partly(...)" for each plate, space-separated.
"""
import sys

WHITE, BLACK = b"\xff\xff\xff", b"\0\0\0"
GAP = 8


def main():
    path, sw, gx, gy, sc = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), \
        float(sys.argv[5])
    data = open(path, "rb").read()
    p = lambda v: int(v * sc + 0.5)
    light = max(2, p(4))
    px = lambda x, y: data[((gy + y) * sw + gx + x) * 3:((gy + y) * sw + gx + x) * 3 + 3]
    out = []
    for spec in sys.argv[6:]:
        name, box = spec.split(":")
        l, t, r, b, c = (int(v) for v in box.split(","))
        # The straight parts: the top from the top-left cut on, the bottom up to the
        # bottom-right cut, the left side below the cut, the right side above the other.
        pts = []
        for i in range(1, 20):
            pts.append((p(l + c + (r - l - c) * i / 20), p(t - GAP), 0, 1))
            pts.append((p(l + (r - c - l) * i / 20), p(b + GAP), 0, 1))
        for i in range(1, 10):
            pts.append((p(l - GAP), p(t + c + (b - t - c) * i / 10), 1, 0))
            pts.append((p(r + GAP), p(t + (b - c - t) * i / 10), 1, 0))
        k = light // 2 + 1
        white = sum(px(x, y) == WHITE for x, y, _, _ in pts)
        dark = sum(px(x - dx * k, y - dy * k) == BLACK and px(x + dx * k, y + dy * k) == BLACK
                   for x, y, dx, dy in pts)
        n = len(pts)
        if white >= 0.9 * n and dark >= 0.9 * n:
            out.append(name + "=on")
        elif white <= 0.1 * n:
            out.append(name + "=off")
        else:
            out.append("%s=partly(%d/%d white, %d edged)" % (name, white, n, dark))
    print(" ".join(out))


main()
