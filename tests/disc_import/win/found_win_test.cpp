// The window's side of the dump found without the dialog: a search runs off the window
// thread and posts its end; the offers it brings are kept only while the launcher still
// waits for a disc and only from the latest search; they read "Use <file> from <folder>",
// best first, with their place among several, and move round.
#include "disc_import/win/found.h"
#include "disc_import/win/select.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/win/launcher.h"
#include "support/discimg.h"
#include "support/exedir.h"
#include "support/wide.h"

namespace fs = std::filesystem;

namespace {

fs::path upath(const std::string &s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

LRESULT CALLBACK test_wp(HWND hw, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_FOUND) {
        on_found(w, l);
        return 0;
    }
    return DefWindowProcW(hw, msg, w, l);
}

class Found : public fx::TempExedir {
  protected:
    std::string prefix() override { return "Jogos Ω "; }
    void SetUp() override {
        fx::TempExedir::SetUp();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = test_wp;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QV2FoundTest";
        RegisterClassW(&wc);
        g_hw = CreateWindowW(L"QV2FoundTest", L"", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                             nullptr);
        ASSERT_NE(g_hw, nullptr);
        g_busy = g_ready = false;
        g_pick[0] = 0;
    }
    void TearDown() override {
        DestroyWindow(g_hw);
        g_hw = nullptr;
        g_busy = g_ready = false;
        fx::TempExedir::TearDown();
    }
    // A data track with the game's label in a title folder of the launcher's folder, its
    // time `hours` in the past.
    void dump(const std::string &folder, int hours) {
        std::string d = dir + "/" + folder;
        fs::create_directories(upath(d));
        // Written through the launcher's own UTF-8 open: the folder's name is not ASCII.
        fx::bytes raw = fx::to_raw(fx::disc().d);
        FILE *fp = lc_fopen((d + "/track03.bin").c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        fwrite(raw.data(), 1, raw.size(), fp);
        fclose(fp);
        fs::last_write_time(upath(d + "/track03.bin"),
                            fs::file_time_type::clock::now() - std::chrono::hours(hours));
    }
    // Pumps the window's messages until `searches` searches have ended (within a minute).
    int pump(int searches) {
        int seen = 0;
        DWORD t0 = GetTickCount();
        while (seen < searches && GetTickCount() - t0 < 60000) {
            MSG m;
            if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                Sleep(5);
                continue;
            }
            if (m.message == WM_FOUND) seen++;
            DispatchMessageW(&m);
        }
        return seen;
    }
    // The index of the offer whose text is `text`, or -1; the first offer is shown again.
    int index_of(const std::wstring &text) {
        int at = -1;
        for (int i = 0; i < found_count(); i++) {
            found_show(i);
            if (at < 0 && found_text() == text) at = found_index();
        }
        found_show(0);
        return at;
    }
    // The launcher folder's own name, as the offers call it.
    std::wstring home() {
        std::u8string n = upath(dir).filename().u8string();
        return fx::wide(std::string(n.begin(), n.end()));
    }
};

} // namespace

TEST_F(Found, ASearchOffTheWindowThreadBringsTheDumpsBestFirst) {
    dump("Quorvantel 2 (Europe)", 30);
    dump("Quorvantel 2 (USA)", 1);
    dump("Quorvantel 2 (Japan)", 10);
    found_start();
    ASSERT_EQ(pump(1), 1);
    ASSERT_TRUE(found_visible());
    // The launcher's folder is one of several looked in (the user's own folders are the
    // others), so the test's dumps are told by their texts.
    std::wstring from = L" from " + home() + L"\\";
    int usa = index_of(L"Use track03.bin" + from + L"Quorvantel 2 (USA)");
    int japan = index_of(L"Use track03.bin" + from + L"Quorvantel 2 (Japan)");
    int europe = index_of(L"Use track03.bin" + from + L"Quorvantel 2 (Europe)");
    ASSERT_GE(usa, 0);
    EXPECT_EQ(japan, usa + 1);
    EXPECT_EQ(europe, usa + 2);
    // Shown first is the best; the focus shows another by its place, and a place that is
    // not there changes nothing.
    EXPECT_EQ(found_index(), 0);
    int count = found_count();
    std::wstring n = std::to_wstring(count);
    EXPECT_EQ(std::wstring(found_pos()), L"1 of " + n);
    found_show(count - 1);
    EXPECT_EQ(std::wstring(found_pos()), n + L" of " + n);
    found_show(count);
    found_show(-1);
    EXPECT_EQ(found_index(), count - 1);
    found_show(1);
    EXPECT_EQ(std::wstring(found_pos()), L"2 of " + n);
}

TEST_F(Found, OneDumpHasNoPlaceAmongSeveral) {
    dump("Quorvantel 2", 0);
    found_start();
    ASSERT_EQ(pump(1), 1);
    ASSERT_GE(index_of(L"Use track03.bin from " + home() + L"\\Quorvantel 2"), 0);
    if (found_count() == 1) {
        EXPECT_STREQ(found_pos(), L"");
    }
}

// A folder's name is somebody else's text: a right-to-left override and a line separator
// in it show as escapes in the offer, which the panel and the screen reader read.
TEST_F(Found, AnOfferShowsAFoldersOddCharactersAsEscapes) {
    dump("Quorvantel 2 \xE2\x80\xAEtxt.exe\xE2\x80\xA8ok", 0);
    found_start();
    ASSERT_EQ(pump(1), 1);
    EXPECT_GE(
        index_of(L"Use track03.bin from " + home() + L"\\Quorvantel 2 \\u202Etxt.exe\\u2028ok"), 0)
        << (found_count() > 0 ? fx::utf8(found_text()) : std::string("no offer"));
}

TEST_F(Found, AResultAfterAJobStartedOrReadyIsDropped) {
    dump("Quorvantel 2", 0);
    for (int state = 0; state < 2; state++) {
        SCOPED_TRACE(state ? "Ready" : "a job");
        found_start();
        if (state)
            g_ready = true;
        else
            g_busy = true;
        ASSERT_EQ(pump(1), 1);
        EXPECT_EQ(found_count(), 0);
        EXPECT_FALSE(found_visible());
        // Dropped, not kept hidden: waiting again later, nothing of it shows.
        g_busy = g_ready = false;
        EXPECT_EQ(found_count(), 0);
    }
}

TEST_F(Found, ADumpTakenSinceDropsTheOffersAndIsNotOfferedAgain) {
    dump("Quorvantel 2", 0);
    dump("Quorvantel 2 (Rev 1)", 5);
    found_start();
    ASSERT_EQ(pump(1), 1);
    std::wstring taken = L"Use track03.bin from " + home() + L"\\Quorvantel 2";
    ASSERT_GE(index_of(taken), 0);
    // It was taken and refused: the offers go at once, the next search leaves it out.
    snprintf(g_pick, sizeof g_pick, "%s/Quorvantel 2/track03.bin", dir.c_str());
    found_start();
    EXPECT_EQ(found_count(), 0);
    ASSERT_EQ(pump(1), 1);
    EXPECT_LT(index_of(taken), 0);
    EXPECT_GE(index_of(taken + L" (Rev 1)"), 0);
    g_pick[0] = 0;
}

// A path holding an unpaired surrogate, however it came, is refused with a text that says
// where the odd name is; the dump at its replaced twin (U+FFFD in its place) is not taken.
TEST_F(Found, AnOddNameIsRefusedNotTakenForItsTwin) {
    dump("Quorvantel 2 \uFFFD", 0);
    std::wstring odd = fx::wide(dir) + L"\\Quorvantel 2 \xD800\\track03.bin";
    for (auto &c : {std::pair{FROM_DIALOG, L"chosen file"}, std::pair{FROM_DROP, L"dropped file"},
                    std::pair{FROM_FOUND, L"found file"},
                    std::pair{FROM_ARGS, L"file given to the launcher"}}) {
        g_busy = g_ready = false;
        take_dump(odd.c_str(), c.first);
        if (g_busy && g_th) WaitForSingleObject(g_th, 60000);
        EXPECT_FALSE(g_busy) << "a job was started for " << fx::utf8(c.second);
        std::wstring text = g_status;
        EXPECT_EQ(g_err, 1);
        EXPECT_NE(text.find(c.second), std::wstring::npos) << fx::utf8(text);
        EXPECT_NE(text.find(L"not valid Unicode"), std::wstring::npos) << fx::utf8(text);
        EXPECT_NE(text.find(L"Rename"), std::wstring::npos) << fx::utf8(text);
        EXPECT_STREQ(g_pick, "(a name that is not valid Unicode)");
    }
    EXPECT_FALSE(fs::exists(upath(dir + "/out"))) << "nothing is made for a refused path";
}
