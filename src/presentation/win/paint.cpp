// Painting: everything is composed on an off-screen surface and copied to the window at
// once, so the 40 ms repaints of a job never flicker.
#include <cstdint>
#include <cwchar>

#include "core/win/u8w.h"
#include "disc_import/win/found.h"
#include "presentation/ring.h"
#include "presentation/win/gfx.h"
#include "lang/lang.h"

int over(int px, int py, const lay_rect &r) {
    return lay_over(g_sc, px, py, r);
}

static RECT to_rect(const lay_rect &r) {
    return RECT{r.l, r.t, r.r, r.b};
}

static void blend(HDC dc, const img &im, int x, int y) {
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, im.w, im.h, im.dc, 0, 0, im.w, im.h, bf);
}

// Text with a black shadow 2 pixels right and down.
static void shadowed(HDC dc, const wchar_t *text, const lay_rect &r, HFONT font, COLORREF col,
                     UINT flags) {
    SetBkMode(dc, TRANSPARENT);
    HFONT old = (HFONT)SelectObject(dc, font);
    RECT sh = {r.l + 2, r.t + 2, r.r + 2, r.b + 2};
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text, -1, &sh, flags);
    RECT rc = to_rect(r);
    SetTextColor(dc, col);
    DrawTextW(dc, text, -1, &rc, flags);
    SelectObject(dc, old);
}

// Widths of the prefixes of `s` (n characters) in `font`: w[i] for the first i (n + 1
// entries, w[0] = 0).
static void prefix_widths(HDC dc, HFONT font, const wchar_t *s, int n, int *w) {
    HFONT old = (HFONT)SelectObject(dc, font);
    w[0] = 0;
    SIZE sz;
    if (n > 0 && !GetTextExtentExPointW(dc, s, n, 0, nullptr, w + 1, &sz))
        for (int i = 1; i <= n; i++) w[i] = 0;
    SelectObject(dc, old);
}

static int text_width(HDC dc, HFONT font, const wchar_t *s) {
    HFONT old = (HFONT)SelectObject(dc, font);
    SIZE sz = {};
    GetTextExtentPoint32W(dc, s, (int)wcslen(s), &sz);
    SelectObject(dc, old);
    return sz.cx;
}

// The room for a single line in `r`. A little is held back: an italic font's last glyph
// reaches beyond its measured width.
static int room(const lay_rect &r) {
    return r.r - r.l - 2;
}

static const wchar_t ELLIPSIS[] = L"\u2026";

// `text` (n characters, at most 599) kept to `keep` characters, and the ellipsis after them
// when that cut something, then `suffix`.
static void joined(wchar_t *out, int cap, const wchar_t *text, int n, int keep,
                   const wchar_t *suffix) {
    swprintf(out, (size_t)cap, L"%.*ls%ls%ls", keep, text, keep < n ? ELLIPSIS : L"", suffix);
}

// Whether `text` fits the rectangle `r` in `font`, broken into lines at its spaces.
static bool fits(HDC dc, const wchar_t *text, const lay_rect &r, HFONT font) {
    HFONT old = (HFONT)SelectObject(dc, font);
    RECT need = {r.l, r.t, r.r, r.t};
    DrawTextW(dc, text, -1, &need, DT_WORDBREAK | DT_CALCRECT);
    SelectObject(dc, old);
    return need.bottom - need.top <= r.b - r.t && need.right <= r.r;
}

int status_parts(HDC dc, const wchar_t *text, const lay_rect &r, HFONT font, int *start, int *end) {
    static wchar_t part[STATUS_CAP + 200];
    static lay_break br[STATUS_CAP];
    int n = (int)wcslen(text);
    if (n > STATUS_CAP) n = STATUS_CAP;
    int nb = lay_breaks(text, n, br, STATUS_CAP);
    auto part_fits = [&](int from, int to) {
        swprintf(part, STATUS_CAP + 200, L"%.*ls", to - from, text + from);
        return fits(dc, part, r, font);
    };
    int parts = 0, s0 = 0;
    while (parts < LAY_PARTS_MAX) {
        start[parts] = s0;
        if (parts == LAY_PARTS_MAX - 1 || part_fits(s0, n)) {
            end[parts++] = n;
            break;
        }
        // The last line end before which the part still fits; failing that, the last end
        // of a sentence, and then of a clause.
        int take = -1;
        for (int kind = BREAK_LINE; kind <= BREAK_CLAUSE && take < 0; kind++)
            for (int i = 0; i < nb; i++) {
                if (br[i].end <= s0 || br[i].kind != kind) continue;
                if (!part_fits(s0, br[i].end)) break;
                take = i;
            }
        if (take < 0) {
            end[parts++] = n; // no break helps: the part is clipped
            break;
        }
        end[parts++] = br[take].end;
        s0 = br[take].next;
    }
    return parts;
}

bool status_fits(HDC dc, const wchar_t *text, const lay_rect &r, HFONT font) {
    static wchar_t part[STATUS_CAP + 200];
    int st[LAY_PARTS_MAX], en[LAY_PARTS_MAX];
    int n = status_parts(dc, text, r, font, st, en);
    for (int k = 0; k < n; k++) {
        swprintf(part, STATUS_CAP + 200, L"%.*ls", en[k] - st[k], text + st[k]);
        if (!fits(dc, part, r, font)) return false;
    }
    return true;
}

int paint_text_width(HDC dc, HFONT font, const wchar_t *s) {
    return text_width(dc, font, s);
}

// A progress title's font: the large one, else its face at the small font's height (a
// longer label or language), else the small font, which is used even when the title is
// still too wide (and then cut).
static HFONT title_font(HDC dc, const wchar_t *title, const lay_rect &r) {
    if (text_width(dc, g_f1, title) <= room(r)) return g_f1;
    if (g_f3 && text_width(dc, g_f3, title) <= room(r)) return g_f3;
    return g_f2;
}

bool title_fits(HDC dc, const wchar_t *title, const lay_rect &r) {
    return text_width(dc, title_font(dc, title, r), title) <= room(r);
}

bool paint_fits(HDC dc, const wchar_t *text, const lay_rect &r, HFONT font) {
    return fits(dc, text, r, font);
}

// The status text's font: the large one when the text fits the status rectangle in it,
// else the small one, where only a text that does not fit either is clipped. A failure is
// always in the small font.
static HFONT status_font(HDC dc, const lay_rect &r) {
    if (g_err) return g_f2;
    return fits(dc, g_status, r, g_f1) ? g_f1 : g_f2;
}

// The status text, and after it the hint when both fit together in `font`: the text itself
// is never pushed out of the panel by the hint. A failure text that does not fit at all is
// shown in parts that take turns (g_spage): as many of its first lines as fit, then the
// rest, each cut at a line end or else at a sentence's end, the hint after the last part
// where it fits. Only a text whose parts still do not fit is clipped.
static const wchar_t *status_shown(HDC dc, const lay_rect &r, HFONT font) {
    static wchar_t both[STATUS_CAP + 200], part[STATUS_CAP + 200];
    if (g_hint) {
        swprintf(both, STATUS_CAP + 200, L"%ls %ls", g_status, trw(g_hint));
        if (fits(dc, both, r, font)) return both;
    }
    if (!g_err || fits(dc, g_status, r, font)) return g_status;
    int st[LAY_PARTS_MAX], en[LAY_PARTS_MAX];
    int n = status_parts(dc, g_status, r, font, st, en);
    if (n <= 1) return g_status;
    int k = g_spage % n;
    swprintf(part, STATUS_CAP + 200, L"%.*ls", en[k] - st[k], g_status + st[k]);
    if (k == n - 1 && g_hint) {
        swprintf(both, STATUS_CAP + 200, L"%ls %ls", part, trw(g_hint));
        if (fits(dc, both, r, font)) return both;
    }
    return part;
}

static void fill(HDC dc, int l, int t, int r, int b, HBRUSH br) {
    RECT rc = {l, t, r, b};
    FillRect(dc, &rc, br);
}

static void darken(HDC dc, int l, int t, int r, int b) {
    HDC one = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 1, 1);
    HGDIOBJ old = SelectObject(one, bmp);
    SetPixel(one, 0, 0, RGB(0, 0, 0));
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 150, 0};
    AlphaBlend(dc, l, t, r - l, b - t, one, 0, 0, 1, 1, bf);
    SelectObject(one, old);
    DeleteObject(bmp);
    DeleteDC(one);
}

static void panel(HDC dc, const lay_box &p) {
    darken(dc, p.x0, p.y0, p.x1, p.y1);
}

// A region darkened like the panel and framed like a button; its pixel edges out.
static void framed(HDC dc, const lay_rect &d, int *l, int *t, int *r, int *b) {
    *l = lay_p(g_sc, d.l), *t = lay_p(g_sc, d.t), *r = lay_p(g_sc, d.r), *b = lay_p(g_sc, d.b);
    darken(dc, *l, *t, *r, *b);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 200, 30));
    HGDIOBJ op = SelectObject(dc, pen);
    HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, *l + 1, *t + 1, *r, *b, 10, 10);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(pen);
}

// The dump found without the dialog, below the status panel: darkened like the panel and
// framed like a button, its text on at most two lines (a longer one loses the middle of
// its folder), its place among several at the right.
static void offer(HDC dc) {
    int l, t, r, b;
    framed(dc, R_OFFER, &l, &t, &r, &b);

    int i4 = lay_p(g_sc, 4), i12 = lay_p(g_sc, 12);
    lay_rect box = {l + i12, t + i4, r - i12, b - i4};
    const wchar_t *pos = found_pos();
    if (pos[0]) {
        int w = text_width(dc, g_f2, pos);
        shadowed(dc, pos, box, g_f2, RGB(255, 230, 150), DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        box.r -= w + i12;
    }
    const wchar_t *text = found_text();
    HFONT old = (HFONT)SelectObject(dc, g_f2);
    RECT need = {box.l, box.t, box.r, box.t};
    DrawTextW(dc, text, -1, &need, DT_WORDBREAK | DT_CALCRECT);
    SelectObject(dc, old);
    int h = need.bottom - need.top;
    if (h <= box.b - box.t && need.right <= box.r) {
        lay_rect mid = {box.l, box.t + (box.b - box.t - h) / 2, box.r, box.b};
        shadowed(dc, text, mid, g_f2, RGB(255, 255, 255), DT_WORDBREAK);
    } else {
        // On one line, the folder shortened to its ends first; what is still too wide loses
        // the middle of its path.
        const wchar_t *one = found_text_short();
        shadowed(dc, text_width(dc, g_f2, one) <= room(box) ? one : text, box, g_f2,
                 RGB(255, 255, 255), DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS);
    }
}

static void job(HDC dc, const lay_box &p, int stage) {
    int64_t done, total;
    if (g_phase == PHASE_BUILD) {
        done = g_bpct;
        total = 100;
    } else {
        done = g_core.done.load(std::memory_order_relaxed);
        total = g_core.total.load(std::memory_order_relaxed);
        // The worker may have moved on since `stage` was read: a verifying frame shows
        // nothing of a copy.
        if (stage == STAGE_VERIFY) done = total = 0;
    }
    int pct = lay_pct(done, total);
    const UINT one_line = DT_SINGLELINE | DT_VCENTER;
    static int w[STATUS_CAP];
    wchar_t title[200];
    HFONT tf;
    if (g_phase == PHASE_BUILD) {
        // The percentage always shows: a step label too wide for the line is cut before it.
        wchar_t num[16];
        lay_pct_text(num, 16, pct);
        const wchar_t *bmsg = trw(g_bmsg);
        int n = (int)wcslen(bmsg);
        swprintf(title, 200, L"%ls%ls", bmsg, num);
        tf = title_font(dc, title, p.title);
        prefix_widths(dc, tf, bmsg, n, w);
        int keep =
            lay_keep(w, n, text_width(dc, tf, ELLIPSIS), text_width(dc, tf, num), room(p.title));
        joined(title, 200, bmsg, n, keep, num);
    } else {
        lay_title(title, 200, g_phase, stage, trw(g_bmsg), pct);
        tf = title_font(dc, title, p.title);
    }
    shadowed(dc, title, p.title, tf, RGB(255, 255, 255), one_line);

    HBRUSH inner = CreateSolidBrush(RGB(20, 20, 20));
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 200, 30));
    HGDIOBJ ob = SelectObject(dc, inner);
    HGDIOBJ op = SelectObject(dc, pen);
    RoundRect(dc, p.bar.l, p.bar.t, p.bar.r, p.bar.b, 10, 10);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(inner);
    DeleteObject(pen);

    if (total > 0) {
        lay_bar f = lay_fill(p, done, total);
        if (f.f > 0) {
            HBRUSH up = CreateSolidBrush(RGB(255, 205, 40));
            HBRUSH lo = CreateSolidBrush(RGB(240, 140, 0));
            HBRUSH st = CreateSolidBrush(RGB(30, 20, 0));
            fill(dc, f.fl, f.top, f.fl + f.f, f.mid, up);
            fill(dc, f.fl, f.mid, f.fl + f.f, f.bot, lo);
            lay_rect r;
            for (int k = 0; lay_stripe(f, k, &r); k += 2) fill(dc, r.l, r.t, r.r, r.b, st);
            DeleteObject(up);
            DeleteObject(lo);
            DeleteObject(st);
        }
    }

    wchar_t line[600];
    if (g_phase == PHASE_BUILD) {
        // The whole line when it fits; else its two sentences in turn, each on its own.
        const wchar_t *show = trw(BUILD_LINE);
        if (text_width(dc, g_f2, show) > room(p.line2)) {
            lay_build_part(g_bpart, line, 600);
            show = line;
        }
        shadowed(dc, show, p.line2, g_f2, RGB(255, 230, 150), one_line | DT_END_ELLIPSIS);
        return;
    }
    // The counts always show: a path too wide for the rest of the line is cut in its middle.
    wchar_t counts[64];
    lay_counts(counts, 64, done, total);
    char cur[LC_CUR_CAP];
    core_get_cur(&g_core, cur, sizeof cur);
    if (stage == STAGE_VERIFY) cur[0] = 0;
    const wchar_t *path = u8w(cur);
    int n = (int)wcslen(path);
    prefix_widths(dc, g_f2, path, n, w);
    lay_cut c = lay_cut_path(path, w, n, text_width(dc, g_f2, ELLIPSIS),
                             room(p.line2) - text_width(dc, g_f2, counts));
    if (c.head == n)
        swprintf(line, 600, L"%ls%ls", path, counts);
    else
        swprintf(line, 600, L"%.*ls%ls%ls%ls", c.head, path, ELLIPSIS, path + c.tail, counts);
    shadowed(dc, line, p.line2, g_f2, RGB(255, 230, 150), one_line);
}

// The ring's outline in one colour, `w` pixels wide, with sharp corners like the plates'.
static void outline(HDC dc, const POINT *pts, int w, COLORREF col) {
    LOGBRUSH lb = {BS_SOLID, col, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, (DWORD)w, &lb,
                            0, nullptr);
    HGDIOBJ op = SelectObject(dc, pen);
    HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Polygon(dc, pts, RING_POINTS);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(pen);
}

// The focus ring around the focused button, while the keyboard cues show and the window
// has the keyboard focus: a light line on a dark one, visible on any background.
static void ring(HDC dc, HWND hwnd) {
    if (!g_focus.cues || GetFocus() != hwnd) return;
    const lay_plate *plate = g_focus.el == FOCUS_PLAY                       ? &PLATE_PLAY
                             : g_focus.el == FOCUS_SEL                      ? &PLATE_SEL
                             : g_focus.el == FOCUS_FOUND && found_visible() ? &PLATE_FOUND
                             : g_focus.el == FOCUS_LANG && !g_busy          ? &PLATE_LANG
                                                                            : nullptr;
    if (!plate) return;
    lay_outline g = lay_ring(g_sc, *plate);
    POINT pts[RING_POINTS];
    for (int i = 0; i < RING_POINTS; i++) pts[i] = POINT{g.x[i], g.y[i]};
    outline(dc, pts, g.dark, RGB(0, 0, 0));
    outline(dc, pts, g.light, RGB(255, 255, 255));
}

// The language control: framed like the offer, the language shown by its own name; not
// drawn while a job runs (the language cannot change then).
static void lang_control(HDC dc) {
    int l, t, r, b;
    framed(dc, R_LANG, &l, &t, &r, &b);
    wchar_t name[64];
    lang_widen(lang_name(g_lang), name, 64);
    lay_rect box = {l, t, r, b};
    shadowed(dc, name, box, g_f2, RGB(255, 255, 255), DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC wdc = BeginPaint(hwnd, &ps);
    HDC dc = CreateCompatibleDC(wdc);
    HBITMAP surf = CreateCompatibleBitmap(wdc, g_cw, g_ch);
    HGDIOBJ kept = SelectObject(dc, surf);

    BitBlt(dc, 0, 0, g_cw, g_ch, s_bg.dc, 0, 0, SRCCOPY);
    blend(dc, s_sel, lay_p(g_sc, SEL_X), lay_p(g_sc, SEL_Y));
    blend(dc, g_ready && !g_busy ? s_play : s_off, lay_p(g_sc, PLAY_X), lay_p(g_sc, PLAY_Y));
    ring(dc, hwnd);

    int stage = g_core.stage.load(std::memory_order_acquire);
    if (g_status[0] || g_busy) {
        lay_box p = lay_panel(g_sc);
        panel(dc, p);
        if (g_busy) {
            job(dc, p, stage);
        } else {
            HFONT font = status_font(dc, p.status);
            shadowed(dc, status_shown(dc, p.status, font), p.status, font,
                     g_err ? RGB(255, 140, 120) : RGB(255, 255, 255), DT_WORDBREAK | DT_VCENTER);
        }
    }
    if (found_visible()) offer(dc);
    if (!g_busy) lang_control(dc);

    BitBlt(wdc, 0, 0, g_cw, g_ch, dc, 0, 0, SRCCOPY);
    SelectObject(dc, kept);
    DeleteObject(surf);
    DeleteDC(dc);
    EndPaint(hwnd, &ps);
}
