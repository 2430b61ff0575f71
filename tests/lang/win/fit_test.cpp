// Every text of every catalogue fits its place in the window, measured with the fonts the
// launcher makes for that language at each of three screen sizes, the way the painting
// measures: a status or failure text whole or in its two parts in the status panel, a
// progress title with its percentage on the title line, the build's sentence whole or in
// its two parts on the second line, a hint in the panel, the found dump's offer in its
// frame. Texts that the system draws (message boxes, the file dialog) and the screen
// reader's names have no room of the launcher's to fit. One process measures them all.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "lang/catalog.h"
#include "lang/lang.h"
#include "presentation/layout.h"
#include "presentation/win/gfx.h"
#include "shell/win/details.h"
#include "shell/win/launcher.h"
#include "shell/win/startup.h"

namespace {

// Arguments as a player meets them: a dump's path of 44 characters, counts of five digits.
const char *const PATH_ARG = "D:\\Dumps\\Quorvantel 2 (USA)\\track03.bin";

// `f` with each conversion replaced by a sample value; a %s right after another
// conversion is a short suffix of it (the method's name after its number).
std::string sample(const char *f) {
    std::string out;
    bool after = false;
    for (const char *p = f; *p; p++) {
        if (*p != '%') {
            out += *p;
            after = false;
            continue;
        }
        p++;
        if (*p == '%') {
            out += '%';
            continue;
        }
        while (*p && strchr("-+ #0123456789.*lhzjt", *p)) p++;
        if (!*p) break;
        out += *p != 's' ? "12345" : after ? " (deflate64)" : PATH_ARG;
        after = true;
    }
    return out;
}

// The found dump's offer with a Redump name from a user's Downloads folder.
std::string fmt_offer(const char *f, const char *where) {
    char b[1200];
    snprintf(b, sizeof b, f, "Quorvantel 2 (USA).gdi", where);
    return b;
}

std::wstring wide(const std::string &s) {
    std::vector<wchar_t> w(s.size() + 1);
    lang_widen(s.c_str(), w.data(), (int)w.size());
    return w.data();
}

bool is_title(const std::string &id) {
    if (id.size() < 4 || id.compare(id.size() - 3, 3, "...") != 0) return false;
    for (char c : id)
        if (c >= 'a' && c <= 'z' && id.find("(first time only)") == std::string::npos) return false;
    return true;
}

// Drawn by the system, heard by a screen reader, or parts of a text measured whole.
bool no_room_of_ours(const std::string &id) {
    static const char *const skip[] = {
        "PLAY",         "SELECT FILES", "Play",
        "Select files", "Press",        "Language",
        "MB",           "header",       "hunk map",
        "hunks",        "track list",   "Quorvantel 2 disc",
        "All files",    "%d of %d",     "Select the .gdi (or track03.bin) of Quorvantel 2"};
    for (const char *s : skip)
        if (id == s) return true;
    // The start-up's message boxes.
    return id.rfind("The name of the launcher's folder", 0) == 0 ||
           id.rfind("The path of the launcher's folder is too long (over 1099", 0) == 0 ||
           id.rfind("Could not find the images", 0) == 0;
}

// How a text that does not fit was cut, for the failure's message: each part's height and
// width against the panel's.
std::string parts_of(HDC dc, const std::wstring &text, const lay_rect &r) {
    int st[LAY_PARTS_MAX], en[LAY_PARTS_MAX];
    int n = status_parts(dc, text.c_str(), r, g_f2, st, en);
    std::string out = "\n  panel " + std::to_string(r.r - r.l) + "x" + std::to_string(r.b - r.t);
    for (int k = 0; k < n; k++) {
        std::wstring part = text.substr((size_t)st[k], (size_t)(en[k] - st[k]));
        HFONT old = (HFONT)SelectObject(dc, g_f2);
        RECT need = {r.l, r.t, r.r, r.t};
        DrawTextW(dc, part.c_str(), -1, &need, DT_WORDBREAK | DT_CALCRECT);
        SelectObject(dc, old);
        out += "\n  part " + std::to_string(k) + ": " + std::to_string(need.right - need.left) +
               "x" + std::to_string(need.bottom - need.top) + " " + std::to_string(part.size()) +
               " units";
    }
    return out;
}

struct screen {
    int w, h;
};

struct worst {
    int len = 0; // UTF-16 units of the longest status text
    std::string id;
};

} // namespace

TEST(Fit, EveryTextOfEveryCatalogueFitsItsPlace) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const screen sizes[] = {{1920, 1080}, {1366, 768}, {1024, 768}};
    int measured = 0;
    int saved = g_lang;
    for (const screen &sz : sizes) {
        // The work area of a screen with a taskbar of 40 pixels.
        lay_fit fit = lay_scale(sz.w, sz.h - 40);
        g_sc = fit.sc;
        lay_box p = lay_panel(g_sc);
        lay_rect offer = {
            lay_p(g_sc, R_OFFER.l) + lay_p(g_sc, 12), lay_p(g_sc, R_OFFER.t) + lay_p(g_sc, 4),
            lay_p(g_sc, R_OFFER.r) - lay_p(g_sc, 12), lay_p(g_sc, R_OFFER.b) - lay_p(g_sc, 4)};
        for (int l = 0; l < lang_count(); l++) {
            g_lang = l;
            startup_fonts();
            ASSERT_TRUE(g_f1 && g_f2);
            const lang_catalog &c = lang_cats[l == LANG_EN ? 1 : l];
            worst longest;
            for (int i = 0; i < c.n; i++) {
                const std::string id = lang_pool + c.e[i].id;
                if (no_room_of_ours(id)) continue;
                const char *t = c.e[i].plural
                                    ? lang_trn(l, id.c_str(), lang_pool + c.e[i].plural, 5)
                                    : lang_tr(l, id.c_str());
                std::wstring text = wide(sample(t));
                std::string where = std::to_string(sz.w) + "x" + std::to_string(sz.h) + " " +
                                    lang_tag(l) + ": " + id;
                measured++;
                if (is_title(id)) {
                    // The step's label with the percentage that always follows it.
                    std::wstring title = text + L"  100%";
                    EXPECT_TRUE(title_fits(dc, title.c_str(), p.title)) << where;
                } else if (id == BUILD_LINE) {
                    int room = p.line2.r - p.line2.l - 2;
                    if (paint_text_width(dc, g_f2, text.c_str()) > room) {
                        wchar_t part[600];
                        for (int k = 0; k < 2; k++) {
                            lay_build_part(k, part, 600);
                            EXPECT_GT(wcslen(part), 0u) << where << " (part " << k << ")";
                            EXPECT_LE(paint_text_width(dc, g_f2, part), room)
                                << where << " (part " << k << ")";
                        }
                    }
                } else if (id.rfind("Use %s from %s", 0) == 0) {
                    char at[64];
                    snprintf(at, sizeof at, lang_tr(l, "%d of %d"), 1, 3);
                    std::wstring pos = wide(at);
                    lay_rect box = offer;
                    box.r -= paint_text_width(dc, g_f2, pos.c_str()) + lay_p(g_sc, 12);
                    // On two lines, or else on one with the folder shortened in its middle
                    // as the painting does (the sentence's words always whole).
                    std::wstring o = wide(fmt_offer(t, "C:\\Users\\Player\\Downloads"));
                    std::wstring one = wide(fmt_offer(t, "C:\\\u2026\\Downloads"));
                    int room = box.r - box.l - 2;
                    EXPECT_TRUE(paint_fits(dc, o.c_str(), box, g_f2) ||
                                paint_text_width(dc, g_f2, one.c_str()) <= room)
                        << where << "\n  one line " << paint_text_width(dc, g_f2, one.c_str())
                        << " of " << room << ", frame " << box.b - box.t << " high";
                } else {
                    // A status, failure or hint text: in the small font, whole or in parts.
                    EXPECT_TRUE(status_fits(dc, text.c_str(), p.status, g_f2))
                        << where << parts_of(dc, text, p.status);
                    if ((int)text.size() > longest.len) longest = {(int)text.size(), id};
                }
            }
            if (sz.w == 1024 && l != LANG_EN) {
                std::wstring text = wide(sample(lang_tr(l, longest.id.c_str())));
                HFONT old = (HFONT)SelectObject(dc, g_f2);
                RECT need = {0, 0, p.status.r - p.status.l, 0};
                DrawTextW(dc, text.c_str(), -1, &need, DT_WORDBREAK | DT_CALCRECT);
                SelectObject(dc, old);
                wchar_t face[LF_FACESIZE] = L"";
                old = (HFONT)SelectObject(dc, g_f2);
                GetTextFaceW(dc, LF_FACESIZE, face);
                SelectObject(dc, old);
                int st[LAY_PARTS_MAX], en[LAY_PARTS_MAX];
                int parts = status_parts(dc, text.c_str(), p.status, g_f2, st, en);
                printf("fit 1024x768 %-6s longest status text %d units, %ld px high whole, in %d "
                       "part(s) of a %dx%d panel (%ls): %.50s...\n",
                       lang_tag(l), longest.len, need.bottom, parts, p.status.r - p.status.l,
                       p.status.b - p.status.t, face, longest.id.c_str());
            }
        }
    }
    g_lang = saved;
    startup_fonts();
    DeleteDC(dc);
    // Every catalogue was there to measure.
    EXPECT_GT(measured, 3 * (lang_count() - 1) * 80);
}
