"""Checks the build's plates in every language against the English ones and against the
plates without a word (assets/blank/), pixel by pixel:

- each language of cmake/lang.cmake has play.raw, play_off.raw and select.raw, each the size
  of its English plate;
- outside the word room (the rect "word-room" of the drawing) the plate is English's to the
  byte, and nothing of the word (a pixel that differs from the plate without a word) lies on
  the room's edge or beyond it: the word is whole, never clipped;
- the word is there (at least a quarter of the English word's pixels) and is not the English
  word (a good part of the room's pixels differ from English's);
- a translation that is missing or fuzzy gives the English plate itself.

The English plates go through the same edge check, which tells that the room is drawn
round the English word.

    plates_art.py ASSETS_DIR SOURCE_DIR
"""

import array
import os
import re
import struct
import sys

SRC = sys.argv[2]
sys.path.insert(0, os.path.join(SRC, "tools", "lang"))
import catalog  # noqa: E402

ASSETS = sys.argv[1]
PLATES = {"play": "PLAY", "play_off": "PLAY", "select": "SELECT FILES"}
fails = []


def raw(path):
    with open(path, "rb") as f:
        b = f.read()
    if len(b) < 12 or b[:4] != b"QV2R":
        raise ValueError(f"{path}: not a .raw image")
    w, h = struct.unpack("<ii", b[4:12])
    if len(b) != 12 + w * h * 4:
        raise ValueError(f"{path}: {len(b)} bytes for {w}x{h}")
    return w, h, b[12:]


def room(name):
    with open(os.path.join(SRC, "launcher", "art", name + ".svg"), encoding="utf-8") as f:
        m = re.search(r'<rect id="word-room" x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" '
                      r'height="([\d.]+)"/>', f.read())
    x, y, w, h = (float(v) for v in m.groups())
    # Pixel cells wholly inside the rectangle; the outermost ring of them is the edge.
    return int(-(-x // 1)), int(-(-y // 1)), int((x + w) // 1) - 1, int((y + h) // 1) - 1


def langs():
    with open(os.path.join(SRC, "cmake", "lang.cmake"), encoding="utf-8") as f:
        m = re.search(r"set\(QV2_LANGS\n(.*?)\)", f.read(), re.S)
    return m.group(1).split()


def translated(po, msgid):
    for e in catalog.parse(po):
        if e["id"] == msgid.encode() and not e["fuzzy"] and e["strs"].get(-1):
            return e["strs"][-1].decode()
    return None


def diff_px(a, b, w, h, tol=0):
    """The pixels (x, y) where the two BGRA images differ by more than tol in a byte."""
    pa, pb = array.array("I", a), array.array("I", b)
    out = []
    for i, (p, q) in enumerate(zip(pa, pb)):
        if p != q and (tol == 0 or max(abs(((p >> s) & 255) - ((q >> s) & 255))
                                       for s in (0, 8, 16, 24)) > tol):
            out.append((i % w, i // w))
    return out


def check(what, name, px, en_px, blank, w, h, english):
    x0, y0, x1, y1 = room(name)
    word = diff_px(px, blank, w, h)
    outside = [(x, y) for x, y in word if not (x0 < x < x1 and y0 < y < y1)]
    if outside:
        fails.append(f"{what}: {len(outside)} pixels of the word on the room's edge or beyond "
                     f"(room {x0}..{x1} x {y0}..{y1}), first {outside[:4]}")
    if english:
        return len(word)
    if len(word) < english_words[name] // 4:
        fails.append(f"{what}: only {len(word)} pixels of word (English: {english_words[name]})")
    strong = diff_px(px, en_px, w, h, 48)
    if len(strong) < english_words[name] // 5:
        fails.append(f"{what}: only {len(strong)} pixels differ clearly from the English plate")
    return len(word)


english_words = {}
plates = {}
for name in PLATES:
    w, h, en = raw(os.path.join(ASSETS, name + ".raw"))
    bw, bh, blank = raw(os.path.join(ASSETS, "blank", name + ".raw"))
    if (bw, bh) != (w, h):
        fails.append(f"blank/{name}: {bw}x{bh}, English {w}x{h}")
        continue
    plates[name] = (w, h, en, blank)
    english_words[name] = check(f"en/{name}", name, en, en, blank, w, h, True)
    if english_words[name] < 1000:
        fails.append(f"en/{name}: the English word has only {english_words[name]} pixels")

for l in langs():
    tag = l.replace("_", "-")
    po = os.path.join(SRC, "launcher", "lang", l + ".po")
    for name, msgid in PLATES.items():
        if name not in plates:
            continue
        w, h, en, blank = plates[name]
        what = f"{tag}/{name}"
        try:
            lw, lh, px = raw(os.path.join(ASSETS, tag, name + ".raw"))
        except (OSError, ValueError) as e:
            fails.append(f"{what}: {e}")
            continue
        if (lw, lh) != (w, h):
            fails.append(f"{what}: {lw}x{lh}, English {w}x{h}")
            continue
        if translated(po, msgid) is None:
            if px != en:
                fails.append(f"{what}: no translation, yet not the English plate")
            continue
        n = check(what, name, px, en, blank, w, h, False)
        print(f"ok: {what} ({translated(po, msgid)}): {n} pixels of word, English "
              f"{english_words[name]}")

for f in fails:
    print("FAIL:", f)
sys.exit(1 if fails else 0)
