// The plates in the player's language: plates_load on the build's own plates, copied into a
// launcher folder, and on folders where a language's plates are missing, cut short or of
// another size.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "core/lc_file.h"
#include "lang/lang.h"
#include "presentation/win/gfx.h"
#include "presentation/win/plates.h"
#include "shell/win/launcher.h"
#include "support/exedir.h"

namespace {

// The build's artwork folder, as Wine sees the build machine's file system.
const std::string ASSETS = std::string("Z:") + QV2_WIN_ASSETS;

std::string slurp(const std::string &path) {
    FILE *fp = lc_fopen(path.c_str(), "rb");
    if (!fp) return "";
    std::string s;
    char b[65536];
    size_t n;
    while ((n = fread(b, 1, sizeof b, fp)) > 0) s.append(b, n);
    fclose(fp);
    return s;
}

// The pixel bytes of a held image, as loaded.
std::string pixels(const img &im) {
    DIBSECTION ds;
    if (!im.bmp || GetObjectW(im.bmp, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits) return "";
    return std::string((const char *)ds.dsBm.bmBits, (size_t)im.w * im.h * 4);
}

class Plates : public fx::TempExedir {
  protected:
    img *held[3] = {&g_play, &g_off, &g_sel};
    img saved[3], saved_s[3], saved_bg;
    double saved_sc;

    void SetUp() override {
        fx::TempExedir::SetUp();
        if (HasFatalFailure()) return;
        for (int k = 0; k < 3; k++) saved[k] = *held[k];
        saved_s[0] = s_play, saved_s[1] = s_off, saved_s[2] = s_sel;
        saved_bg = s_bg;
        saved_sc = g_sc;
        g_play = g_off = g_sel = s_play = s_off = s_sel = s_bg = {};
        lc_mkdirs(at("launcher/assets").c_str());
        copy("");
    }
    void TearDown() override {
        for (int k = 0; k < 3; k++) {
            if (scaled(k).bmp && scaled(k).bmp != held[k]->bmp) free_img(scaled(k));
            free_img(*held[k]);
        }
        for (int k = 0; k < 3; k++) *held[k] = saved[k];
        s_play = saved_s[0], s_off = saved_s[1], s_sel = saved_s[2];
        s_bg = saved_bg;
        g_sc = saved_sc;
        fx::TempExedir::TearDown();
    }
    img &scaled(int k) { return k == 0 ? s_play : k == 1 ? s_off : s_sel; }
    // The build's plates of the folder `tag` ("" for English's) into the launcher folder.
    void copy(const std::string &tag) {
        std::string d = "launcher/assets/" + (tag.empty() ? "" : tag + "/");
        lc_mkdirs(at(d).c_str());
        for (const char *f : PLATE_FILES) {
            std::string b = slurp(ASSETS + "/" + (tag.empty() ? "" : tag + "/") + f);
            ASSERT_GT(b.size(), 12u) << "the build's " << tag << "/" << f;
            put(d + f, b);
        }
    }
    // 1 when the three held plates are the pixels of the files in `rel` ("" or "ja/").
    void expect_held(const std::string &rel) {
        for (int k = 0; k < 3; k++) {
            std::string file = get("launcher/assets/" + rel + PLATE_FILES[k]);
            ASSERT_GT(file.size(), 12u);
            EXPECT_EQ(pixels(*held[k]), file.substr(12, (size_t)held[k]->w * held[k]->h * 4))
                << "plate " << PLATE_FILES[k] << " is not " << rel << "'s";
        }
    }
};

TEST_F(Plates, JapaneseAndMissingLanguages) {
    int ja = lang_pick("ja"), ko = lang_pick("ko");
    ASSERT_GT(ja, LANG_EN);
    ASSERT_GT(ko, LANG_EN);
    copy("ja");
    EXPECT_EQ(plates_load(ja), ja);
    expect_held("ja/");
    // The word differs, and the size is English's.
    for (int k = 0; k < 3; k++) {
        std::string en = get(std::string("launcher/assets/") + PLATE_FILES[k]);
        EXPECT_NE(pixels(*held[k]), en.substr(12)) << PLATE_FILES[k];
        EXPECT_EQ(0,
                  memcmp(en.data() + 4,
                         get(std::string("launcher/assets/ja/") + PLATE_FILES[k]).data() + 4, 8));
    }
    // Korean's folder is not there: English, all three.
    EXPECT_EQ(plates_load(ko), LANG_EN);
    expect_held("");
    // English asked for, and numbers that name no language.
    EXPECT_EQ(plates_load(LANG_EN), LANG_EN);
    expect_held("");
    EXPECT_EQ(plates_load(lang_count()), LANG_EN);
    EXPECT_EQ(plates_load(-1), LANG_EN);
    expect_held("");
}

// One bad file of a language gives English for all three plates, never a mix.
TEST_F(Plates, OneBadFileGivesEnglish) {
    int ja = lang_pick("ja");
    std::string good = slurp(ASSETS + "/ja/select.raw");
    ASSERT_GT(good.size(), 12u);
    std::string tiny =
        good.substr(0, 4) + std::string("\3\0\0\0\2\0\0\0", 8) + std::string(24, 'x');
    const struct {
        const char *what;
        std::string bytes; // the new select.raw; empty: removed
    } cases[] = {
        {"missing", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 12)},
        {"another size", tiny},
        {"not a raw", std::string(good.size(), 'z')},
    };
    for (auto &c : cases) {
        copy("ja");
        if (c.bytes.empty())
            remove(at("launcher/assets/ja/select.raw").c_str());
        else
            put("launcher/assets/ja/select.raw", c.bytes);
        ASSERT_EQ(plates_load(LANG_EN), LANG_EN);
        EXPECT_EQ(plates_load(ja), LANG_EN) << c.what;
        expect_held("");
        // The good files of the same language do load once the bad one is mended.
        copy("ja");
        EXPECT_EQ(plates_load(ja), ja) << c.what;
    }
}

// Without English's plates nothing loads, and what was held stays.
TEST_F(Plates, NoEnglishKeepsWhatIsHeld) {
    int ja = lang_pick("ja");
    copy("ja");
    ASSERT_EQ(plates_load(ja), ja);
    remove(at("launcher/assets/play_off.raw").c_str());
    HBITMAP before = g_off.bmp;
    EXPECT_EQ(plates_load(LANG_EN), -1);
    EXPECT_EQ(plates_load(ja), -1);
    EXPECT_EQ(g_off.bmp, before);
    expect_held("ja/");
}

// At a scale, the scaled copies follow the language; switching back and forth releases
// the plates it replaces, so one language's plates are held at a time.
TEST_F(Plates, ScaledCopiesFollowAndOldOnesGo) {
    int ja = lang_pick("ja");
    copy("ja");
    ASSERT_EQ(plates_load(LANG_EN), LANG_EN);
    for (double sc : {1.0, 0.5}) {
        g_sc = sc;
        s_bg = g_play; // a scale is set: startup_scale has run
        plates_scale();
        for (int round = 0; round < 6; round++) {
            HBITMAP old[6];
            for (int k = 0; k < 3; k++) old[k] = held[k]->bmp, old[3 + k] = scaled(k).bmp;
            int want = round % 2 ? LANG_EN : ja;
            ASSERT_EQ(plates_load(want), want);
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(scaled(k).w, (int)(held[k]->w * sc + 0.5));
                EXPECT_EQ(scaled(k).h, (int)(held[k]->h * sc + 0.5));
                EXPECT_TRUE(scaled(k).bmp && scaled(k).dc);
            }
            for (HBITMAP b : old)
                EXPECT_EQ(GetObjectType(b), 0u) << "a replaced plate is still held";
            // The scaled PLAY plate shows the language's word: the copies differ.
            std::string s0 = pixels(s_play);
            ASSERT_EQ(plates_load(want ? LANG_EN : ja), want ? LANG_EN : ja);
            EXPECT_NE(pixels(s_play), s0);
            ASSERT_EQ(plates_load(want), want);
        }
        s_bg = {};
    }
}

} // namespace
