"""Makes a button plate in another language from the English plate: the same drawing, with
the English word replaced by the catalogue's translation of it, drawn as the English word
is (slanted by the same angle, the same fill, outline and shadow at the same pixel widths)
in a heavy face that covers the language's script, and fitted into the plate's word room
(the rectangle "word-room" in the English drawing's defs): a long word first narrows, down
to CONDENSE_MIN of its width, then shrinks; it never leaves the room.

    plates.py PLATE.svg LANG.po MSGID LATIN_FONT CJK_FONT OUT.svg
    plates.py --blank PLATE.svg OUT.svg

The second form writes the plate without its word (the tests tell the word's pixels from
the plate's by it). The output depends only on the inputs' bytes: no dates, no paths, and
the shaping (HarfBuzz's hb-shape, kerning and the language's own glyph forms) is told the
language rather than left to the environment. A translation that is missing or fuzzy gives
the English plate, as the window shows English for such an entry; a character the face
lacks, or a word too long to stay legible in the room, fails with the file and the text.
"""

import json
import math
import os
import re
import subprocess
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTCollection, TTFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lang"))
import catalog  # noqa: E402  (the catalogue reader the build's table generator uses)

# How far a long word may narrow before it shrinks instead, as a share of its width.
CONDENSE_MIN = 0.8
# Below this share of the English word's size a translation is refused as unreadable.
SCALE_MIN = 0.4
# Room kept between the word's outermost pixels (outline, shadow) and the room's edge.
MARGIN_PX = 3.0
# Space added between letters, in ems: the English lettering is widely spaced, and the
# outline of neighbouring letters should not run together.
TRACKING_EM = 0.035
# The faces of the Chinese, Japanese and Korean catalogues in the CJK collection, by the
# family name's region; every other catalogue takes the Latin/Cyrillic face.
CJK_REGION = {"ja": "JP", "zh_CN": "SC", "ko": "KR"}


class Bad(Exception):
    pass


def attrs(text):
    return dict(re.findall(r'([\w:-]+)="([^"]*)"', text))


def label_block(svg, path):
    """The English word's group: its placement and its three layers."""
    m = re.search(r'  <g id="label" transform="translate\(([-\d.]+) ([-\d.]+)\) skewX\(([-\d.]+)\)'
                  r' scale\(([-\d.]+)\)" fill="none">\n(.*?)\n  </g>\n', svg, re.S)
    if not m:
        raise Bad(f"{path}: no word group (g id=\"label\") of the expected form")
    uses = [attrs(u) for u in re.findall(r"<use [^>]*/>", m.group(5))]
    if len(uses) != 3:
        raise Bad(f"{path}: the word group should hold shadow, outline and fill")
    return m, float(m.group(3)), float(m.group(4)), uses


def room(svg, path):
    m = re.search(r'<rect id="word-room"[^>]*/>', svg)
    if not m:
        raise Bad(f"{path}: no word room (rect id=\"word-room\")")
    a = attrs(m.group(0))
    x, y = float(a["x"]), float(a["y"])
    return x, y, x + float(a["width"]), y + float(a["height"])


def translation(po, msgid):
    entries = catalog.parse(po)
    lang = None
    for line in entries[0]["strs"].get(-1, b"").decode("utf-8").split("\n"):
        if line.startswith("Language:"):
            lang = line.split(":", 1)[1].strip()
    if not lang:
        raise Bad(f"{po}: no Language header")
    for e in entries:
        if e["id"] == msgid.encode("utf-8"):
            s = e["strs"].get(-1, b"")
            if e["fuzzy"] or not s:
                return lang, None
            text = s.decode("utf-8")
            if any(ord(ch) < 32 or ord(ch) == 127 for ch in text) or text.strip() != text:
                raise Bad(f"{po}:{e['line']}: the plate's word holds a control character "
                          "or an outer space")
            return lang, text
    return lang, None


def face(lang, latin, cjk):
    region = CJK_REGION.get(lang)
    if region is None:
        return latin, 0, TTFont(latin, lazy=True)
    col = TTCollection(cjk, lazy=True)
    for i, f in enumerate(col.fonts):
        fam = f["name"].getDebugName(1) or ""
        if f" CJK {region}" in fam and "Mono" not in fam:
            return cjk, i, f
    raise Bad(f"{cjk}: no face for {region}")


def shape(font, index, lang, text):
    out = subprocess.run(["hb-shape", f"--font-file={font}", f"--face-index={index}",
                          f"--language={lang.replace('_', '-')}", "--direction=ltr",
                          "--no-glyph-names", "--output-format=json", f"--text={text}"],
                         check=True, capture_output=True).stdout
    return json.loads(out)


def fmt(v, places=2):
    s = f"{v:.{places}f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def word(svg, svg_path, po, msgid, latin, cjk):
    m, skew, scale_en, (shadow, outline, fill) = label_block(svg, svg_path)
    lang, text = translation(po, msgid)
    if text is None:
        return svg
    font_path, index, f = face(lang, latin, cjk)
    cmap = f.getBestCmap()
    lacking = [ch for ch in text if ord(ch) not in cmap and not ch.isspace()]
    if lacking:
        raise Bad(f"{po}: the face {os.path.basename(font_path)} lacks {''.join(lacking)!r} "
                  f"of {text!r}")
    gs = f.getGlyphSet()
    order = f.getGlyphOrder()
    upem = f["head"].unitsPerEm
    track = TRACKING_EM * upem
    glyphs = shape(font_path, index, lang, text)

    # Pen positions in font units and the ink's bounds.
    placed = []
    x = 0.0
    bounds = None
    for n, g in enumerate(glyphs):
        name = order[g["g"]]
        if g["g"] == 0:
            raise Bad(f"{po}: the face has no glyph for part of {text!r}")
        gx, gy = x + g["dx"], g["dy"]
        placed.append((name, gx, gy))
        bp = BoundsPen(gs)
        gs[name].draw(TransformPen(bp, (1, 0, 0, 1, gx, gy)))
        if bp.bounds:
            b = bp.bounds
            bounds = b if bounds is None else (min(bounds[0], b[0]), min(bounds[1], b[1]),
                                               max(bounds[2], b[2]), max(bounds[3], b[3]))
        x += g["ax"] + (track if n + 1 < len(glyphs) else 0)
    if bounds is None:
        raise Bad(f"{po}: {text!r} draws nothing")
    x0, y0, x1, y1 = bounds

    # Word units as the English lettering has them: the ink 80 units high for a capital
    # (OS/2 cap height), centred on y = 40 where the English word's middle is, so that the
    # fill's gradient (0..80) falls on the letters as it does in English.
    cap = f["OS/2"].sCapHeight or 0.7 * upem
    k = 80.0 / cap
    w, h = k * (x1 - x0), k * (y1 - y0)
    t = math.tan(math.radians(-skew))

    # The English widths in pixels, kept whatever the word's scale: outline and shadow
    # reach beyond the letter's body by half of their stroke beyond the body's.
    body = float(fill["stroke-width"])
    e_px = (float(outline["stroke-width"]) - body) / 2 * scale_en
    s_ext = (float(shadow["stroke-width"]) - body) / 2 * scale_en
    sdx, sdy = (float(v) * scale_en for v in
                re.match(r"translate\(([-\d.]+) ([-\d.]+)\)", shadow["transform"]).groups())
    pad = max(e_px, s_ext + max(sdx, sdy)) * (1 + t) + MARGIN_PX
    rx0, ry0, rx1, ry1 = room(svg, svg_path)
    avail_w, avail_h = rx1 - rx0 - 2 * pad, ry1 - ry0 - 2 * pad
    s = min(scale_en, avail_h / h)
    c = 1.0
    if s * (w + t * h) > avail_w:
        c = (avail_w / s - t * h) / w
        if c < CONDENSE_MIN:
            c = CONDENSE_MIN
            s = avail_w / (c * w + t * h)
    if s < SCALE_MIN * scale_en:
        raise Bad(f"{po}: {text!r} is too long for the plate's word (it would be drawn at "
                  f"{s / scale_en:.0%} of the English word's size)")

    # Word units: xw = c*k*(x - x0), yw = 40 - k*(y - ymid). The ink's middle goes to the
    # room's middle: plate = (tx + s*(xw - t*yw), ty + s*yw).
    ymid = (y0 + y1) / 2
    xw_mid = c * w / 2
    tx = (rx0 + rx1) / 2 - s * (xw_mid - t * 40)
    ty = (ry0 + ry1) / 2 - s * 40
    pen = SVGPathPen(gs, ntos=fmt)
    for name, gx, gy in placed:
        gs[name].draw(TransformPen(pen, (c * k, 0, 0, -k, c * k * (gx - x0), 40 + k * (ymid - gy))))
    d = pen.getCommands()

    grow = scale_en / s  # English pixel widths in this word's units

    def width(u):
        return fmt((float(u["stroke-width"]) - body) * grow)

    block = (
        f'  <g id="label" transform="translate({fmt(tx, 4)} {fmt(ty, 4)}) skewX({fmt(skew)}) scale({fmt(s, 6)})">\n'
        f'    <defs><path id="lword" d="{d}"/></defs>\n'
        f'    <use xlink:href="#lword" fill="{shadow["stroke"]}" stroke="{shadow["stroke"]}" '
        f'stroke-width="{width(shadow)}" stroke-linejoin="round" opacity="{shadow.get("opacity", "1")}" '
        f'transform="translate({fmt(sdx / s)} {fmt(sdy / s)})"/>\n'
        f'    <use xlink:href="#lword" fill="{outline["stroke"]}" stroke="{outline["stroke"]}" '
        f'stroke-width="{width(outline)}" stroke-linejoin="round"/>\n'
        f'    <use xlink:href="#lword" fill="{fill["stroke"]}"/>\n'
        f'  </g>\n')
    return svg[:m.start()] + block + svg[m.end():]


def main(argv):
    try:
        if len(argv) == 4 and argv[1] == "--blank":
            with open(argv[2], encoding="utf-8") as fp:
                svg = fp.read()
            m = label_block(svg, argv[2])[0]
            out, text = argv[3], svg[:m.start()] + svg[m.end():]
        elif len(argv) == 7:
            with open(argv[1], encoding="utf-8") as fp:
                svg = fp.read()
            out, text = argv[6], word(svg, argv[1], argv[2], argv[3], argv[4], argv[5])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (Bad, OSError, subprocess.CalledProcessError) as e:
        print(f"plates: {e}", file=sys.stderr)
        return 1
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as fp:
        fp.write(text)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
