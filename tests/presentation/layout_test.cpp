// The screen geometry checked against worked examples at the two scales, the three work
// areas, the progress fill, and the hit-test edges.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <array>
#include <vector>

#include "presentation/layout.h"
#include "lang/lang.h"

namespace {

void expect_rect(const lay_rect &r, int l, int t, int rr, int b, const char *what) {
    EXPECT_EQ(r.l, l) << what;
    EXPECT_EQ(r.t, t) << what;
    EXPECT_EQ(r.r, rr) << what;
    EXPECT_EQ(r.b, b) << what;
}

TEST(Layout, PanelAtFullScale) {
    lay_box p = lay_panel(1.0);
    EXPECT_EQ(p.x0, 700);
    EXPECT_EQ(p.y0, 528);
    EXPECT_EQ(p.x1, 1262);
    EXPECT_EQ(p.y1, 640);
    expect_rect(p.status, 712, 536, 1250, 632, "status");
    expect_rect(p.title, 712, 536, 1250, 572, "title");
    expect_rect(p.bar, 712, 576, 1250, 606, "bar");
    expect_rect(p.line2, 712, 610, 1250, 636, "line2");
    lay_bar f = lay_fill(p, 0, 0);
    EXPECT_EQ(f.fl, 715);
    EXPECT_EQ(f.iw, 532);
    EXPECT_EQ(f.top, 579);
    EXPECT_EQ(f.mid, 591);
    EXPECT_EQ(f.bot, 603);
    EXPECT_EQ(f.s, 12);
    EXPECT_EQ(f.f, 0);
}

TEST(Layout, PanelAtThreeQuarters) {
    const double sc = 0.75;
    EXPECT_EQ(lay_p(sc, SEL_X), 536);
    EXPECT_EQ(lay_p(sc, SEL_Y), 299);
    EXPECT_EQ(lay_p(sc, PLAY_X), 468);
    EXPECT_EQ(lay_p(sc, PLAY_Y), 131);
    lay_box p = lay_panel(sc);
    EXPECT_EQ(p.x0, 525);
    EXPECT_EQ(p.y0, 396);
    EXPECT_EQ(p.x1, 947);
    EXPECT_EQ(p.y1, 480);
    // 947 - 525 = 422 while p(562) = 422 as well; the corners are converted separately.
    expect_rect(p.title, 534, 402, 938, 429, "title");
    expect_rect(p.bar, 534, 432, 938, 455, "bar");
    expect_rect(p.line2, 534, 458, 938, 477, "line2");
    expect_rect(p.status, 534, 402, 938, 474, "status");
    lay_bar f = lay_fill(p, 1, 2);
    EXPECT_EQ(f.iw, 398);
    EXPECT_EQ(f.top, 435);
    EXPECT_EQ(f.mid, 443);
    EXPECT_EQ(f.bot, 452);
    EXPECT_EQ(f.s, 8);
    EXPECT_EQ(f.f, 199);
}

TEST(Layout, CornersConvertedSeparately) {
    // At 0.704 the panel is 888 - 493 = 395 pixels wide although p(562) is 396.
    lay_box p = lay_panel(0.704);
    EXPECT_EQ(p.x0, 493);
    EXPECT_EQ(p.x1, 888);
    EXPECT_EQ(lay_p(0.704, 562), 396);
}

TEST(Layout, HalfDoneExtractionStripes) {
    lay_box p = lay_panel(1.0);
    lay_bar f = lay_fill(p, 500, 1000);
    EXPECT_EQ(f.f, 266);
    EXPECT_EQ(lay_pct(500, 1000), 50);
    int n = 0;
    lay_rect last{};
    for (int k = 0;; k += 2) {
        lay_rect r;
        if (!lay_stripe(f, k, &r)) break;
        EXPECT_EQ(r.l, 715 + k * 12);
        EXPECT_EQ(r.t, 579);
        EXPECT_EQ(r.b, 591); // as high as the upper band
        last = r;
        n++;
    }
    EXPECT_EQ(n, 12);
    EXPECT_EQ(last.r - last.l, 2);
    EXPECT_EQ(last.r, 715 + 266);
}

TEST(Layout, BuildFillAndSmallStripes) {
    EXPECT_EQ(lay_fill(lay_panel(1.0), 37, 100).f, 196);
    // At a scale where the bar is too thin the stripe size falls back to 4.
    lay_box p = lay_panel(0.3);
    lay_bar f = lay_fill(p, 1, 1);
    EXPECT_EQ(f.s, 4);
    EXPECT_EQ(f.f, f.iw);
}

TEST(Layout, Percentage) {
    const struct {
        int64_t done, total;
        int pct;
    } cases[] = {
        {0, 0, 0},  {5, 0, 0},   {0, -3, 0},  {1, 3, 33},
        {2, 3, 66}, {3, 3, 100}, {9, 3, 100}, {INT64_C(3000000000), INT64_C(6000000000), 50},
    };
    for (auto &c : cases) EXPECT_EQ(lay_pct(c.done, c.total), c.pct) << c.done << "/" << c.total;
    // No fill without a total, whatever has been done.
    EXPECT_EQ(lay_fill(lay_panel(1.0), 10, 0).f, 0);
}

TEST(Layout, WorkAreas) {
    const struct {
        int w, h;
        double sc;
        int cw, ch, f1, f2;
    } cases[] = {
        {1920, 1040, 1.0, 1372, 784, -30, -20},
        {1366, 728, 728 * 0.88 / 784, 1121, 641, -25, -16},
        {1024, 738, 1024 * 0.94 / 1372, 963, 550, -21, -14},
        {1920, 1080, 1.0, 1372, 784, -30, -20},
        {1366, 768, 768 * 0.88 / 784, 1183, 676, -26, -17},
        {1024, 768, 1024 * 0.94 / 1372, 963, 550, -21, -14},
    };
    for (auto &c : cases) {
        lay_fit s = lay_scale(c.w, c.h);
        EXPECT_DOUBLE_EQ(s.sc, c.sc) << c.w << "x" << c.h;
        EXPECT_EQ(s.cw, c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(s.ch, c.ch) << c.w << "x" << c.h;
        EXPECT_EQ(lay_font1(s.sc), c.f1) << c.w << "x" << c.h;
        EXPECT_EQ(lay_font2(s.sc), c.f2) << c.w << "x" << c.h;
    }
    EXPECT_NEAR(lay_scale(1366, 728).sc, 0.81714, 1e-5);
    EXPECT_NEAR(lay_scale(1024, 738).sc, 0.70157, 1e-5);
}

TEST(Layout, WindowPosition) {
    int x, y;
    lay_winpos(0, 0, 1920, 1040, 1380, 815, &x, &y);
    EXPECT_EQ(x, 270);
    EXPECT_EQ(y, 112);
    // Odd differences truncate toward zero; a wider window may start left of the area.
    lay_winpos(10, 20, 101, 51, 200, 50, &x, &y);
    EXPECT_EQ(x, 10 + (101 - 200) / 2);
    EXPECT_EQ(x, -39);
    EXPECT_EQ(y, 20);
    // A window taller than the work area starts at its top.
    lay_winpos(0, 30, 800, 600, 700, 601, &x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 30);
}

TEST(Layout, HitEdges) {
    const struct {
        double sc;
        int x, y;
        const lay_rect *r;
        int in;
    } cases[] = {
        {1.0, 714, 399, &R_SEL, 1},
        {1.0, 1249, 513, &R_SEL, 1},
        {1.0, 1250, 450, &R_SEL, 0},
        {1.0, 800, 514, &R_SEL, 0},
        {1.0, 713, 450, &R_SEL, 0},
        {1.0, 800, 398, &R_SEL, 0},
        {1.0, 624, 175, &R_PLAY, 1},
        {1.0, 1203, 200, &R_PLAY, 0},
        {1.0, 700, 385, &R_PLAY, 0},
        {1.0, 1202, 384, &R_PLAY, 1},
        // At 0.5 the design value is exactly twice the pixel.
        {0.5, 357, 200, &R_SEL, 1},
        {0.5, 625, 200, &R_SEL, 0},
        {0.5, 624, 256, &R_SEL, 1},
        {0.5, 400, 257, &R_SEL, 0},
        {0.5, 312, 88, &R_PLAY, 1},
        {0.5, 311, 88, &R_PLAY, 0},
        // At 0.75, pixel 535 is 713.33 (outside) and 536 is 714.67 (inside): no rounding.
        {0.75, 535, 300, &R_SEL, 0},
        {0.75, 536, 300, &R_SEL, 1},
        {0.75, 937, 300, &R_SEL, 1},
        {0.75, 938, 300, &R_SEL, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(lay_over(c.sc, c.x, c.y, *c.r), c.in) << c.sc << " " << c.x << "," << c.y;
}

TEST(Layout, Texts) {
    wchar_t b[600];
    lay_title(b, 600, 1, 1, L"", 0);
    EXPECT_EQ(std::wstring(b), L"VERIFYING DISC...");
    lay_title(b, 600, 1, 2, L"", 50);
    EXPECT_EQ(std::wstring(b), L"EXTRACTING GAME...  50%");
    lay_title(b, 600, 1, 3, L"", 100);
    EXPECT_EQ(std::wstring(b), L"EXTRACTING GAME...  100%");
    lay_title(b, 600, 2, 0, L"Compiling", 37);
    EXPECT_EQ(std::wstring(b), L"Compiling  37%");
    lay_line2(b, 600, L"", 0, 0);
    EXPECT_EQ(std::wstring(b), L"   (0 / 0 MB)");
    lay_line2(b, 600, L"DATA/STAGE1.BIN", INT64_C(3) * 1048576 - 1, INT64_C(1200) << 20);
    EXPECT_EQ(std::wstring(b), L"DATA/STAGE1.BIN   (2 / 1200 MB)");
}

TEST(Layout, BuildLineParts) {
    wchar_t a[200], b[200];
    lay_build_part(0, a, 200);
    lay_build_part(1, b, 200);
    EXPECT_EQ(std::wstring(a), L"Building the game from your disc.");
    EXPECT_EQ(std::wstring(b), L"The first time takes a few minutes - please wait.");
    // Together they are the whole line, word for word.
    EXPECT_EQ(std::wstring(a) + L" " + b, trw(BUILD_LINE));
    // Each part stays 4 s, and the turns go on however long the build runs (the tick count
    // is read as elapsed milliseconds, so a wrap of it is harmless).
    const struct {
        uint32_t ms;
        int part;
    } turns[] = {{0, 0}, {3999, 0}, {4000, 1}, {7999, 1}, {8000, 0}, {UINT32_MAX, 1}};
    for (auto &t : turns) EXPECT_EQ(lay_build_turn(t.ms), t.part) << t.ms;
}

// Prefix widths of `s` with every character 10 pixels wide except 'W' (20).
std::vector<int> widths(const std::wstring &s) {
    std::vector<int> w{0};
    for (wchar_t c : s) w.push_back(w.back() + (c == L'W' ? 20 : 10));
    return w;
}

TEST(Layout, KeepBeforeASuffix) {
    const struct {
        const wchar_t *text;
        int ell, suf, avail, keep;
    } cases[] = {
        {L"ABCDEF", 10, 30, 90, 6}, // 60 + 30 fits exactly: no ellipsis
        {L"ABCDEF", 10, 30, 89, 4}, // 40 + 10 + 30 = 80 fits, 50 + 10 + 30 does not
        {L"ABCDEF", 10, 30, 80, 4}, {L"ABCDEF", 10, 30, 79, 3},
        {L"AWWB", 10, 0, 45, 2},    // A and the first W: 30 + 10
        {L"ABCDEF", 10, 30, 45, 0}, // only the suffix and the ellipsis
        {L"ABCDEF", 10, 30, 10, 0}, // not even that: nothing of the text
        {L"", 10, 30, 10, 0},
    };
    for (auto &c : cases) {
        std::vector<int> w = widths(c.text);
        EXPECT_EQ(lay_keep(w.data(), (int)w.size() - 1, c.ell, c.suf, c.avail), c.keep)
            << std::string(c.text, c.text + wcslen(c.text)) << " in " << c.avail;
    }
}

TEST(Layout, CutAPath) {
    const struct {
        const wchar_t *path;
        int avail;
        const wchar_t *shown; // head + "~" + tail, or the whole path
    } cases[] = {
        {L"DATA/STAGE1.BIN", 150, L"DATA/STAGE1.BIN"},
        // The last part stays whole, with its separator, and as much of the front as fits.
        {L"DATA/LEVELS/TEXTURES/MAP.BIN", 150, L"DATA/L~/MAP.BIN"},
        {L"DATA/LEVELS/TEXTURES/MAP.BIN", 199, L"DATA/LEVEL~/MAP.BIN"},
        {L"DATA/LEVELS/TEXTURES/MAP.BIN", 99, L"~/MAP.BIN"},
        // A last part wider than the room: the end of it.
        {L"DATA/A_VERY_LONG_FILE_NAME.BIN", 80, L"~AME.BIN"},
        {L"A_VERY_LONG_FILE_NAME.BIN", 80, L"~AME.BIN"},
        {L"A_VERY_LONG_FILE_NAME.BIN", 5, L"~"},
    };
    for (auto &c : cases) {
        std::wstring p = c.path;
        std::vector<int> w = widths(p);
        int n = (int)p.size();
        lay_cut k = lay_cut_path(c.path, w.data(), n, 10, c.avail);
        std::wstring shown =
            k.head == n ? p : p.substr(0, (size_t)k.head) + L"~" + p.substr((size_t)k.tail);
        EXPECT_EQ(shown, c.shown) << c.avail;
        int width =
            k.head == n ? w[(size_t)n] : w[(size_t)k.head] + 10 + w[(size_t)n] - w[(size_t)k.tail];
        if (c.avail >= 10) {
            EXPECT_LE(width, c.avail) << "the cut path fits";
        }
    }
}

TEST(Layout, CountsEndTheFileLine) {
    wchar_t c[100], l[300];
    lay_counts(c, 100, INT64_C(5) << 20, INT64_C(700) << 20);
    lay_line2(l, 300, L"DATA/X.BIN", INT64_C(5) << 20, INT64_C(700) << 20);
    EXPECT_EQ(std::wstring(c), L"   (5 / 700 MB)");
    EXPECT_EQ(std::wstring(L"DATA/X.BIN") + c, std::wstring(l));
    lay_pct_text(c, 100, 9);
    EXPECT_EQ(std::wstring(c), L"  9%");
}

} // namespace

// Where a failure text may be cut into parts: line ends, sentence ends (with their space in
// Latin and Cyrillic, without one in Chinese and Japanese), clauses; never inside a word,
// nor at a full stop that ends the text or is part of a name ("track03.bin", "1.5").
TEST(Layout, BreaksOfAFailureText) {
    struct {
        const wchar_t *text;
        std::vector<std::array<int, 3>> want; // end, next, kind
    } cases[] = {
        {L"One. Two", {{4, 5, BREAK_SENTENCE}}},
        {L"Open track03.bin. Then 1.5 MB", {{17, 18, BREAK_SENTENCE}}},
        {L"Could not open:\nC:\\a b", {{15, 16, BREAK_LINE}}},
        {L"Unpack it: repack it, or not", {{10, 11, BREAK_SENTENCE}, {21, 22, BREAK_CLAUSE}}},
        {L"\u58ca\u308c\u3066\u3044\u307e\u3059\u3002\u4f5c\u308a\u76f4\u3059",
         {{7, 7, BREAK_SENTENCE}}},
        {L"\u5fc5\u8981\u3067\u3001\u89e3\u51cd", {{4, 4, BREAK_CLAUSE}}},
        {L"\u0422\u043e\u043c. \u0414\u0430\u043b\u0435\u0435", {{4, 5, BREAK_SENTENCE}}},
        {L"Ends here.", {}},
        {L"\u7d42\u308f\u308a\u3002", {}},
    };
    for (auto &c : cases) {
        lay_break b[8];
        int n = lay_breaks(c.text, (int)wcslen(c.text), b, 8);
        ASSERT_EQ(n, (int)c.want.size()) << std::wstring(c.text).size();
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(b[i].end, c.want[(size_t)i][0]);
            EXPECT_EQ(b[i].next, c.want[(size_t)i][1]);
            EXPECT_EQ(b[i].kind, c.want[(size_t)i][2]);
        }
    }
    // The room for breaks is bounded: never more than asked for.
    lay_break one[1];
    EXPECT_EQ(lay_breaks(L"a. b. c. d", 10, one, 1), 1);
}
