// The one screen's geometry: design units (a 1372 x 784 layout) to pixels, the window's
// scale, size and position from the work area, the status panel and progress bar, the
// two button regions and the hit test, and the texts of the job layout.
#pragma once
#include "lang/say.h"
#include <cstdint>

// A rectangle: left and top inside, right and bottom outside.
struct lay_rect {
    int32_t l, t, r, b;
};

inline constexpr int DESIGN_W = 1372;
inline constexpr int DESIGN_H = 784;
inline constexpr lay_rect R_PLAY = {624, 175, 1203, 385};
inline constexpr lay_rect R_SEL = {714, 399, 1250, 514};
// Top-left corners of the two buttons and the status panel, in design units.
inline constexpr int SEL_X = 714, SEL_Y = 399;
inline constexpr int PLAY_X = 624, PLAY_Y = 175;
inline constexpr lay_rect PANEL = {700, 528, 1262, 640};
// A dump found without the file dialog, offered below the status panel; its region is the
// one a click takes it in.
inline constexpr lay_rect R_OFFER = {700, 652, 1262, 716};
// The language control, in the bottom right corner: the language shown, by its own name.
inline constexpr lay_rect R_LANG = {1120, 730, 1352, 772};

// p(v): a design value in pixels, the integer part of v * sc + 0.5.
int lay_p(double sc, double v);
// 1 when the pixel (px, py) lies in `r` once divided by `sc` (no rounding), else 0.
int lay_over(double sc, int px, int py, const lay_rect &r);

// The scale and client size for a work area of w x h pixels: at most 94 % of the width,
// 88 % of the height, and never above the design size.
struct lay_fit {
    double sc;
    int cw, ch;
};
lay_fit lay_scale(int w, int h);
// Pixel heights of the large and small fonts (negative: character height).
int lay_font1(double sc);
int lay_font2(double sc);
// Top-left of a window of ww x wh outer pixels in the work area (l, t, w, h): centred;
// the top never above the work area.
void lay_winpos(int l, int t, int w, int h, int ww, int wh, int *x, int *y);

// The status panel in pixels, every corner and inset converted on its own.
struct lay_box {
    int x0, y0, x1, y1;
    int i4, i8, i12, i44, i48, i78, i82;
    lay_rect status, title, bar, line2;
};
lay_box lay_panel(double sc);

// The progress bar's fill for `done` of `total`.
struct lay_bar {
    int iw; // inner width of the frame
    int f;  // filled width; 0 when total is not above 0
    int fl; // left edge of the fill
    int top, mid, bot;
    int s; // stripe size
};
lay_bar lay_fill(const lay_box &p, int64_t done, int64_t total);
// The k-th stripe block (k even) of the fill; 0 when k * s is not below f.
int lay_stripe(const lay_bar &f, int k, lay_rect *out);
// Percentage shown: 0 for total below 1, done * 100 / total capped at 100.
int lay_pct(int64_t done, int64_t total);

// Title of the job layout into `out` (cap units): the build step with its percentage, or
// "UNPACKING ARCHIVE...  N%" (STAGE_UNPACK), or "VERIFYING DISC..." (STAGE_VERIFY), or
// "EXTRACTING GAME...  N%".
void lay_title(wchar_t *out, int cap, int phase, int stage, const wchar_t *bmsg, int pct);
// The percentage that ends a build's title: "  N%".
void lay_pct_text(wchar_t *out, int cap, int pct);
// Second line of an extraction: "<cur>   (<done MB> / <total MB> MB)".
void lay_line2(wchar_t *out, int cap, const wchar_t *cur, int64_t done, int64_t total);
// The counts that end that line: "   (<done MB> / <total MB> MB)".
void lay_counts(wchar_t *out, int cap, int64_t done, int64_t total);
// Second line of a build.
// The words on the two plates. The artwork draws them; the build makes each language's
// plates from their translations.
// TRANSLATORS: The label on the PLAY button's plate, in capitals as the artwork has it.
// The status texts name the button by this label: use the same words there.
inline constexpr const char *PLATE_WORD_PLAY = N_("PLAY");
// TRANSLATORS: The label on the SELECT FILES button's plate, in capitals as the artwork
// has it. The status texts name the button by this label: use the same words there.
inline constexpr const char *PLATE_WORD_SELECT = N_("SELECT FILES");
// TRANSLATORS: The second line of the progress panel during the build. It is shown in two
// parts, split after the first sentence, when the whole does not fit.
inline constexpr const char *BUILD_LINE =
    N_("Building the game from your disc. The first time takes a few minutes - please wait.");
// BUILD_LINE in the language shown: its first sentence (part 0) or the rest (part 1), which
// take turns on the line when the whole does not fit. A sentence ends at ". ", or at a full
// stop of Chinese and Japanese ("。", "．"); a text with no such end is all part 0.
void lay_build_part(int part, wchar_t *out, int cap);
// Where a failure text too long for the panel may be cut into parts that take turns: after
// a line end (the launcher's own texts put one where a thought ends), else after a
// sentence's end (". ", ": ", "! ", "? " in Latin and Cyrillic scripts; "。", "：", "！",
// "？" in Chinese and Japanese, which need no space), and only where neither helps after a
// clause (", ", "、", "，"). Each break: the part before it ends at `end` (exclusive), the
// next starts at `next`; `kind` says which of the three.
enum lay_break_kind { BREAK_LINE, BREAK_SENTENCE, BREAK_CLAUSE };
struct lay_break {
    int end, next;
    int kind;
};
// The breaks of `s` (n units) in order, at most `cap`; how many.
int lay_breaks(const wchar_t *s, int n, lay_break *out, int cap);
// The most parts a failure text is shown in.
inline constexpr int LAY_PARTS_MAX = 6;

// The part shown `ms` milliseconds into a build: each stays for BUILD_TURN_MS in turn.
inline constexpr uint32_t BUILD_TURN_MS = 4000;
int lay_build_turn(uint32_t ms);

// Fitting one line of text into a width. `w` holds the widths of the prefixes of a text of
// n characters in its font, as the platform measures them: w[i] is the width of the first
// i characters (w[0] = 0; n + 1 entries).
//
// Characters to keep when the text is followed by a suffix `suf` pixels wide and the whole
// must fit in `avail`: all n when they fit, else the most that fit together with an
// ellipsis `ell` pixels wide between them and the suffix (0 when not even one does). The
// suffix itself is never cut.
int lay_keep(const int *w, int n, int ell, int suf, int avail);
// A path too wide for `avail`, cut in its middle the way a file's path is shortened: it
// keeps [0, head) and [tail, n) with an ellipsis `ell` wide between them. The last part
// (from the last '/') stays whole when it fits beside the ellipsis, with as much of the
// front as fits; otherwise as much of the end as fits follows the ellipsis. head and tail
// are both n when the whole path fits.
struct lay_cut {
    int head, tail;
};
lay_cut lay_cut_path(const wchar_t *path, const int *w, int n, int ell, int avail);
