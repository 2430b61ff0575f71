// The launcher's pictures and the one screen: loading and resampling the .raw images,
// painting the window, and the hit test in design units at the current scale.
#pragma once
#include <windows.h>

#include "presentation/layout.h"
#include "shell/win/launcher.h"

// Loads g_exedir + "launcher/assets/" + name into `out`. 1 when the whole image was read.
// On failure `out` may hold a bitmap all the same: free_img releases it.
int load_raw(const char *name, img &out);
// The width and height in the header of the artwork file `name`: 1 when it is there with a
// usable header (its pixels are not read).
int raw_size(const char *name, int *w, int *h);
// Releases the bitmap and memory DC of `im` (either may be null) and empties it. A scaled
// copy that shares its original's bitmap (scale_img at the same size) is not freed apart.
void free_img(img &im);
// Makes `dst` a width x height resampling of `src`; shares src's bitmap at the same size.
void scale_img(const img &src, img &dst, int width, int height);
// The WM_PAINT handling: the whole client area from the launcher state, in one copy.
void paint(HWND hwnd);
// Measuring as the painting does (for the tests that fit every text of every language).
// Whether `text` fits `r` (pixels) in `font`, broken into lines at its spaces.
bool paint_fits(HDC dc, const wchar_t *text, const lay_rect &r, HFONT font);
// A failure text too long for the panel is shown in parts that take turns: each part
// [start[k], end[k]) of `text`, cut where layout.h's breaks allow (a line end first, else a
// sentence's end, else a clause's) so that it fits `r`; how many (1: whole; at most LAY_PARTS_MAX,
// the last clipped when no break helps).
int status_parts(HDC dc, const wchar_t *text, const lay_rect &r, HFONT font, int *start, int *end);
// Whether `text` can be read in the panel `r`: whole, or in those parts.
bool status_fits(HDC dc, const wchar_t *text, const lay_rect &r, HFONT font);
// Whether a progress title (with its percentage) is drawn whole on the title line `r`: in
// g_f1, or else in g_f3, or else in g_f2.
bool title_fits(HDC dc, const wchar_t *title, const lay_rect &r);
// The width of one line of `s` in `font`.
int paint_text_width(HDC dc, HFONT font, const wchar_t *s);
// 1 when client pixel (px, py) lies in the design-unit rectangle `r` at g_sc.
int over(int px, int py, const lay_rect &r);
