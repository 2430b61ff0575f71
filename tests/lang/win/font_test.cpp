// The face chosen for a language among the fonts Windows (here: Wine over the host's fonts)
// has: the first installed of its list, a face GDI really gives, that draws the language's
// own name without missing glyphs; Latin and Cyrillic keep the launcher's faces. And the
// preferred UI languages as this process's Windows lists them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lang/face.h"
#include "lang/lang.h"
#include "lang/win/font.h"
#include "lang/win/uilang.h"
#include "support/wide.h"

namespace {

int by_tag(const char *tag) {
    for (int i = 0; i < lang_count(); i++)
        if (!strcmp(lang_tag(i), tag)) return i;
    return -100;
}

std::wstring ascii(const char *s) {
    std::wstring w;
    for (; *s; s++) w += (wchar_t)(unsigned char)*s;
    return w;
}

// The face GDI selects for a font asked for by `face`: the same name when it has it.
std::wstring selected(const std::wstring &face, BYTE charset) {
    HFONT f = CreateFontW(-20, 0, 0, 0, 400, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, face.c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f);
    wchar_t got[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, got);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(f);
    return got;
}

// How many characters of `text` the face has no glyph for.
int missing(const std::wstring &face, BYTE charset, const std::wstring &text) {
    HFONT f = CreateFontW(-20, 0, 0, 0, 400, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, face.c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f);
    WORD g[64];
    int n = (int)text.size(), bad = 0;
    if (GetGlyphIndicesW(dc, text.c_str(), n, g, GGI_MARK_NONEXISTING_GLYPHS) != (DWORD)n)
        bad = n;
    else
        for (int i = 0; i < n; i++) bad += g[i] == 0xFFFF;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(f);
    return bad;
}

TEST(LangFont, CjkLanguagesGetTheFirstInstalledFaceOfTheirList) {
    for (const char *tag : {"ja", "zh-CN", "ko"}) {
        int l = by_tag(tag);
        ASSERT_GE(l, 0);
        wchar_t face[LF_FACESIZE];
        // The tests' machine has Debian's fonts-noto-cjk: every list ends in one of its faces.
        ASSERT_TRUE(lang_font_face(l, face, LF_FACESIZE)) << tag;
        const std::wstring got = face;
        bool listed = false;
        for (const char *const *f = lang_faces(l); *f && !listed; f++) {
            if (ascii(*f) == got) {
                listed = true;
                break;
            }
            // Every face before the chosen one is really missing: GDI gives another for it.
            EXPECT_EQ(lang_face_installed(ascii(*f).c_str()), false) << *f;
            EXPECT_NE(_wcsicmp(selected(ascii(*f), lang_charset(l)).c_str(), ascii(*f).c_str()), 0)
                << *f;
        }
        EXPECT_TRUE(listed) << tag;
        printf("%s: %s\n", tag, fx::utf8(got).c_str());
        EXPECT_TRUE(lang_face_installed(face));
        EXPECT_EQ(_wcsicmp(selected(got, lang_charset(l)).c_str(), got.c_str()), 0) << tag;
        // The language's own name (and a text of its catalogue) draws without boxes.
        EXPECT_EQ(missing(got, lang_charset(l), fx::wide(lang_name(l))), 0) << tag;
        EXPECT_EQ(missing(got, lang_charset(l), fx::wide(lang_tr(l, "SELECT FILES"))), 0) << tag;
    }
}

TEST(LangFont, LatinAndCyrillicKeepTheLaunchersFaces) {
    for (int l = 0; l < lang_count(); l++) {
        const char *t = lang_tag(l);
        if (!strcmp(t, "ja") || !strcmp(t, "zh-CN") || !strcmp(t, "ko")) continue;
        wchar_t face[LF_FACESIZE] = L"x";
        EXPECT_FALSE(lang_font_face(l, face, LF_FACESIZE)) << t;
        EXPECT_EQ(face[0], 0) << t;
        EXPECT_EQ(lang_charset(l), DEFAULT_CHARSET) << t;
        // Arial draws every one of their own names (Cyrillic too).
        EXPECT_EQ(missing(L"Arial", DEFAULT_CHARSET, fx::wide(lang_name(l))), 0) << t;
    }
    EXPECT_EQ(lang_charset(by_tag("ja")), SHIFTJIS_CHARSET);
    EXPECT_EQ(lang_charset(by_tag("zh-CN")), GB2312_CHARSET);
    EXPECT_EQ(lang_charset(by_tag("ko")), HANGUL_CHARSET);
}

TEST(LangFont, AFaceThatDoesNotFitIsNotCut) {
    wchar_t face[4] = L"x";
    EXPECT_FALSE(lang_font_face(by_tag("ja"), face, 4));
    EXPECT_EQ(face[0], 0);
}

TEST(LangUi, PreferredUiLanguagesAreTagsTheMatchingReads) {
    char tags[16][LANG_TAG_MAX + 1];
    int n = lang_ui_tags(tags, 16);
    ASSERT_GE(n, 1);
    const char *p[16];
    for (int i = 0; i < n; i++) {
        EXPECT_GT(strlen(tags[i]), 1u);
        p[i] = tags[i];
    }
    // The first entry is the user's UI language as Windows names it.
    wchar_t one[LOCALE_NAME_MAX_LENGTH];
    ASSERT_GT(LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), one,
                               LOCALE_NAME_MAX_LENGTH, 0),
              0);
    EXPECT_EQ(_wcsicmp(ascii(tags[0]).c_str(), one), 0) << tags[0];
    EXPECT_EQ(lang_system(), lang_match(p, n));
    EXPECT_EQ(lang_ui_tags(tags, 0), 0);
}

// Run by uilang_test.sh once per locale, with the catalogue that locale must give.
TEST(LangUi, FollowsTheLocale) {
    const char *want = getenv("QV2_WANT_LANG");
    if (!want) GTEST_SKIP() << "uilang_test.sh runs this with a locale";
    char tags[16][LANG_TAG_MAX + 1];
    int n = lang_ui_tags(tags, 16);
    EXPECT_STREQ(lang_tag(lang_system()), want) << (n > 0 ? tags[0] : "(no tag)");
}

} // namespace
