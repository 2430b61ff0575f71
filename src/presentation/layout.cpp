/*
 * Computes pixel geometry and display strings for the window without drawing or keeping state of
 * its own. A work area yields one scale, from which the font heights and panel boxes follow; the
 * progress bar's fill is then derived from a panel box and its stripes from that fill. Mouse
 * pixels go the opposite way, back into design units. The text half words the job's progress and
 * decides where a line may be cut or split, working from widths the caller has measured
 * beforehand.
 */
#include "presentation/layout.h"

#include "lang/lang.h"

#include <cwchar>

#include "shell/state.h"

int lay_p(double sc, double v) {
    return (int)(v * sc + 0.5);
}

int lay_over(double sc, int px, int py, const lay_rect &r) {
    double x = px / sc, y = py / sc;
    return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

// The width ratio is capped at 1 and the smaller ratio wins, so the scale cannot exceed 1 however
// tall the work area is. For 1280 x 720 the ratios are about 0.877 and 0.808; height wins and the
// client is 1109 x 634.
lay_fit lay_scale(int w, int h) {
    double sw = w * 0.94 / DESIGN_W;
    if (!(sw < 1.0)) sw = 1.0;
    double sh = h * 0.88 / DESIGN_H;
    lay_fit s;
    s.sc = sh < sw ? sh : sw;
    s.cw = (int)(DESIGN_W * s.sc + 0.5);
    s.ch = (int)(s.sc * DESIGN_H + 0.5);
    return s;
}

int lay_font1(double sc) {
    return -(int)(sc * 30 + 0.5);
}
int lay_font2(double sc) {
    return -(int)(sc * 20 + 0.5);
}

void lay_winpos(int l, int t, int w, int h, int ww, int wh, int *x, int *y) {
    *x = l + (w - ww) / 2;
    *y = h - wh >= 0 ? t + (h - wh) / 2 : t;
}

lay_box lay_panel(double sc) {
    lay_box p;
    p.x0 = lay_p(sc, PANEL.l);
    p.y0 = lay_p(sc, PANEL.t);
    p.x1 = lay_p(sc, PANEL.r);
    p.y1 = lay_p(sc, PANEL.b);
    p.i4 = lay_p(sc, 4);
    p.i8 = lay_p(sc, 8);
    p.i12 = lay_p(sc, 12);
    p.i44 = lay_p(sc, 44);
    p.i48 = lay_p(sc, 48);
    p.i78 = lay_p(sc, 78);
    p.i82 = lay_p(sc, 82);
    int l = p.x0 + p.i12, r = p.x1 - p.i12;
    p.status = {l, p.y0 + p.i8, r, p.y1 - p.i8};
    p.title = {l, p.y0 + p.i8, r, p.y0 + p.i44};
    p.bar = {l, p.y0 + p.i48, r, p.y0 + p.i78};
    p.line2 = {l, p.y0 + p.i82, r, p.y1 - p.i4};
    return p;
}

lay_bar lay_fill(const lay_box &p, int64_t done, int64_t total) {
    lay_bar f;
    f.iw = p.bar.r - p.bar.l - 6;
    f.f = total > 0 ? (int)((int64_t)f.iw * done / total) : 0;
    if (f.f < 0) f.f = 0;
    f.fl = p.bar.l + 3;
    f.top = p.bar.t + 3;
    f.bot = p.bar.b - 3;
    f.mid = (p.bar.t + p.bar.b) / 2;
    // At scale 1 this is (78 - 48 - 6) / 2 = 12. The floor of 4 below keeps the size above zero on
    // tiny panels; with zero, lay_stripe would never report the end of a non-empty fill.
    f.s = (p.i78 - p.i48 - 6) / 2;
    if (f.s < 5) f.s = 4;
    return f;
}

int lay_stripe(const lay_bar &f, int k, lay_rect *out) {
    if ((int64_t)k * f.s >= f.f) return 0;
    // The last block is clipped to the fill: with s = 12 and f = 125, k = 10 spans 120 to 125 and
    // k = 12 returns 0.
    int r = (k + 1) * f.s;
    if (r > f.f) r = f.f;
    *out = {f.fl + k * f.s, f.top, f.fl + r, f.top + f.s};
    return 1;
}

int lay_pct(int64_t done, int64_t total) {
    if (total < 1) return 0;
    int64_t n = done * 100 / total;
    return n > 100 ? 100 : (int)n;
}

void lay_title(wchar_t *out, int cap, int phase, int stage, const wchar_t *bmsg, int pct) {
    if (phase == PHASE_BUILD)
        swprintf(out, (size_t)cap, L"%ls  %d%%", bmsg, pct);
    else if (stage == STAGE_UNPACK)
        swprintf(out, (size_t)cap, L"%ls  %d%%", trw("UNPACKING ARCHIVE..."), pct);
    else if (stage == STAGE_VERIFY)
        swprintf(out, (size_t)cap, L"%ls", trw("VERIFYING DISC..."));
    else
        swprintf(out, (size_t)cap, L"%ls  %d%%", trw("EXTRACTING GAME..."), pct);
}

void lay_pct_text(wchar_t *out, int cap, int pct) {
    swprintf(out, (size_t)cap, L"  %d%%", pct);
}

void lay_line2(wchar_t *out, int cap, const wchar_t *cur, int64_t done, int64_t total) {
    swprintf(out, (size_t)cap, L"%ls   (%d / %d %ls)", cur, (int)(done >> 20), (int)(total >> 20),
             trw("MB"));
}

// Goes through lay_line2 with an empty name, so the suffix measured alone matches the one that
// ends the full line.
void lay_counts(wchar_t *out, int cap, int64_t done, int64_t total) {
    lay_line2(out, cap, L"", done, total);
}

void lay_build_part(int part, wchar_t *out, int cap) {
    // The sentences are split after the first full stop (and the space after a Latin one);
    // the first keeps a CJK full stop, which has no space after it.
    const wchar_t *line = trw(BUILD_LINE);
    const wchar_t *dot = wcsstr(line, L". ");
    const wchar_t *cjk = wcspbrk(line, L"\u3002\uFF0E");
    const wchar_t *end = nullptr, *second = nullptr;
    // Whichever stop comes first wins. A CJK stop that ends the text gives no split, since the
    // second part would be empty.
    if (dot && (!cjk || dot < cjk))
        end = dot + 1, second = dot + 2;
    else if (cjk && cjk[1])
        end = cjk + 1, second = cjk + 1;
    if (!end) {
        swprintf(out, (size_t)cap, L"%ls", part == 0 ? line : L"");
        return;
    }
    if (part == 0)
        swprintf(out, (size_t)cap, L"%.*ls", (int)(end - line), line);
    else
        swprintf(out, (size_t)cap, L"%ls", second);
}

int lay_build_turn(uint32_t ms) {
    return (int)(ms / BUILD_TURN_MS % 2);
}

int lay_keep(const int *w, int n, int ell, int suf, int avail) {
    if (w[n] + suf <= avail) return n;
    // Starts at n - 1 because the ellipsis now needs room too. With 10-pixel characters, n = 4,
    // ell = 6, suf = 10 and avail = 40, k = 3 needs 46 and k = 2 needs 36, so 2 are kept.
    int k = n - 1;
    while (k > 0 && w[k] + ell + suf > avail) k--;
    return k > 0 ? k : 0;
}

lay_cut lay_cut_path(const wchar_t *path, const int *w, int n, int ell, int avail) {
    if (w[n] <= avail) return {n, n};
    int t = n;
    while (t > 0 && path[t - 1] != L'/') t--;
    // The last part with the separator before it, so the cut reads "DATA/LE.../FILE.BIN".
    if (t > 0) t--;
    // With 10-pixel characters, "DATA/LEVEL/FILE.BIN" and ell = 30, the tail "/FILE.BIN" needs
    // 120. In 150 pixels three front characters still fit, giving {3, 10}; in 100 the tail itself
    // is cut, giving {0, 12}.
    if (ell + w[n] - w[t] <= avail) {
        int h = t;
        while (h > 0 && w[h] + ell + w[n] - w[t] > avail) h--;
        return {h, t};
    }
    int s = t;
    while (s < n && ell + w[n] - w[s] > avail) s++;
    return {0, s};
}

int lay_breaks(const wchar_t *s, int n, lay_break *out, int cap) {
    int k = 0;
    for (int i = 0; i < n && k < cap; i++) {
        wchar_t c = s[i];
        if (c == L'\n') {
            // A line end counts even as the last character, leaving an empty part after it; the
            // punctuation cases below need a following character. Requiring a space after Latin
            // marks keeps "3.5" or "12:30" whole.
            out[k++] = {i, i + 1, BREAK_LINE};
        } else if ((c == L'.' || c == L':' || c == L'!' || c == L'?') && i + 1 < n &&
                   s[i + 1] == L' ') {
            out[k++] = {i + 1, i + 2, BREAK_SENTENCE};
        } else if ((c == 0x3002 || c == 0xFF1A || c == 0xFF01 || c == 0xFF1F) && i + 1 < n) {
            out[k++] = {i + 1, s[i + 1] == L' ' ? i + 2 : i + 1, BREAK_SENTENCE};
        } else if (c == L',' && i + 1 < n && s[i + 1] == L' ') {
            out[k++] = {i + 1, i + 2, BREAK_CLAUSE};
        } else if ((c == 0x3001 || c == 0xFF0C) && i + 1 < n) {
            out[k++] = {i + 1, s[i + 1] == L' ' ? i + 2 : i + 1, BREAK_CLAUSE};
        }
    }
    return k;
}
