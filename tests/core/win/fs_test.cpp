// The file and path helpers on Windows: UTF-8 in, UTF-16 at the file system.
#include "core/lc_file.h"
#include "core/path_cases.h"
#include "core/win/u8w.h"
#include "support/wide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

using fx::utf8;

static bool is_dir(const std::wstring &p) {
    DWORD a = GetFileAttributesW(p.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first check a missing path would
    // pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

class WinFs : public ::testing::Test {
  protected:
    std::wstring root; // a fresh folder with forward slashes, as the launcher forms paths
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // GetTempPathW ends its result with a backslash, so the folder name follows without a
        // separator.
        root = std::wstring(tmp) + L"qv2fs" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(GetTickCount());
        for (auto &c : root)
            if (c == L'\\') c = L'/';
        CreateDirectoryW(root.c_str(), nullptr);
    }
};

TEST_F(WinFs, NonAsciiFolderAndFileRoundTrip) {
    std::wstring dir = root + L"/Música/ディスク";
    // Neither of the two folder levels exists yet; one call has to make both.
    lc_mkdirs(utf8(dir).c_str());
    ASSERT_TRUE(is_dir(dir));
    FILE *fp = lc_fopen(utf8(dir + L"/ファイル €.bin").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fputs("quorvantel", fp);
    fclose(fp);
    // The UTF-16 name is what reached the file system.
    HANDLE h = CreateFileW((dir + L"/ファイル €.bin").c_str(), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    // Opening by the wide name goes around lc_fopen: a name converted wrongly, but the same way
    // for writing and reading, would not be found here.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char b[32] = {};
    DWORD got = 0;
    ReadFile(h, b, sizeof b, &got, nullptr);
    CloseHandle(h);
    EXPECT_EQ(std::string(b, got), "quorvantel");
    EXPECT_EQ(lc_fopen(utf8(dir + L"/missing").c_str(), "rb"), nullptr);
}

TEST_F(WinFs, MkdirsSkipsDriveAndFinishesPartialTrees) {
    // Only this first level exists beforehand. The call below must pass over it and make b, c and
    // d, with both kinds of separator in one path.
    std::wstring a = root + L"\\a";
    CreateDirectoryW(a.c_str(), nullptr);
    lc_mkdirs(utf8(a + L"\\b/c\\d").c_str());
    EXPECT_TRUE(is_dir(a + L"/b/c/d"));
}

TEST_F(WinFs, MkdirsLengthLimit) {
    // 1099 is the longest path that is made. The check looks at base, not at the full path, so at
    // 1100 it shows that the call gives up before making even that folder.
    for (size_t len : {1099u, 1100u}) {
        std::string base = utf8(root) + "/L" + std::to_string(len);
        std::string p = path_of_length(base, len);
        ASSERT_EQ(p.size(), len);
        lc_mkdirs(p.c_str());
        EXPECT_EQ(is_dir(fx::wide(base)), len == 1099) << len;
    }
}

// A tree of folders and files (one read-only, one deep past 260 units) goes whole; a path
// that is not there is no failure.
TEST_F(WinFs, RemoveTreeTakesEverything) {
    std::wstring top = root + L"/unpack.tmp";
    std::wstring deep = top + L"/a/Música";
    while (deep.size() < 300) deep += L"/dddddddddddddddddddd";
    lc_mkdirs(utf8(deep).c_str());
    ASSERT_TRUE(is_dir(deep));
    for (const std::wstring &f : {top + L"/x.bin", top + L"/a/Música/y.bin", deep + L"/z.bin"}) {
        FILE *fp = lc_fopen(utf8(f).c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        fputs("data", fp);
        fclose(fp);
    }
    // Windows refuses to delete a file with this attribute, so lc_rmtree has to deal with it
    // before the folder can go.
    SetFileAttributesW((top + L"/x.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(lc_rmtree(utf8(top).c_str()), 0);
    EXPECT_EQ(GetFileAttributesW(top.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(lc_rmtree(utf8(top).c_str()), 0);
    // The removal must stop at the folder it was given and leave the parent.
    EXPECT_TRUE(is_dir(root));
}

TEST(WinPaths, DirnameAndTrackDirTables) {
    for (const auto &c : dirname_cases) {
        char out[1200];
        // The text is compared whatever the call returns, so a row whose result is not whole also
        // fixes what is left in the buffer.
        EXPECT_EQ(lc_dirname(c.path, out, c.cap), c.whole) << c.path;
        EXPECT_STREQ(out, c.want) << c.path;
    }
    for (const auto &c : track_dir_cases) {
        char out[1200];
        track_dir(c.path, out);
        EXPECT_STREQ(out, c.want) << c.path;
    }
}

TEST(WinPaths, WinPathTurnsSlashesAndCuts) {
    struct {
        const char *in;
        const wchar_t *want;
    } cases[] = {
        {"Z:/games/Quorvantel 2/", L"Z:\\games\\Quorvantel 2\\"},
        {"D:/", L"D:\\"},
        {"", L""},
        {"C:\\mixed/sep", L"C:\\mixed\\sep"},
        {"C:/M\xC3\xBAsica/\xE3\x83\x87", L"C:\\Música\\デ"},
    };
    // win_path takes no size, so the caller's buffer must hold the 1200 units it may fill. The
    // last row also shows that it decodes UTF-8: the three bytes E3 83 87 become one unit.
    for (auto &c : cases) {
        wchar_t out[1200];
        win_path(c.in, out);
        EXPECT_STREQ(out, c.want) << c.in;
    }
    std::string long_path(1500, 'p');
    wchar_t out[1200];
    win_path(long_path.c_str(), out);
    // 1199 units and the terminator fill the buffer exactly; the other 301 characters are dropped
    // without an error.
    EXPECT_EQ(wcslen(out), 1199u);
}

// u8w hands out its own buffers in turn, so a result lasts through three further calls. Code that
// needs more than four at once, or keeps one for longer, has to copy it.
TEST(U8w, RingOfFourSlots) {
    wchar_t *r[5];
    const char *t[5] = {"one", "two", "three", "four", "five"};
    const wchar_t *wt[5] = {L"one", L"two", L"three", L"four", L"five"};
    for (int i = 0; i < 5; i++) r[i] = u8w(t[i]);
    // Starts at 1 because the fifth call has already overwritten the first slot.
    for (int i = 1; i < 4; i++) EXPECT_STREQ(r[i], wt[i]);
    EXPECT_EQ(r[0], r[4]);       // the fifth conversion reuses the first slot...
    EXPECT_STREQ(r[0], L"five"); // ...so the first result is gone
}

TEST(U8w, CutsAt1199Units) {
    struct {
        std::string text;
        size_t want_units;
    } cases[] = {
        {std::string(1500, 'a'), 1199},
        {std::string(1199, 'a'), 1199},
        {std::string(1198, 'a'), 1198},
        {[] { // 700 two-byte characters: each one unit
             std::string s;
             // 1300 characters are 2600 bytes but 1300 units, so the cut at 1199 shows that the
             // limit counts units, not bytes.
             for (int i = 0; i < 1300; i++) s += "\xC3\xA9";
             return s;
         }(),
         1199},
        {[] { // four-byte characters take two units: 599 whole ones fit
             std::string s;
             // 700 characters would need 1400 units. 599 pairs take 1198, and the one unit still
             // free stays unused, since it could hold only half a pair.
             for (int i = 0; i < 700; i++) s += "\xF0\x9F\x8E\xAE";
             return s;
         }(),
         1198},
    };
    for (auto &c : cases) {
        const wchar_t *w = u8w(c.text.c_str());
        EXPECT_EQ(wcslen(w), c.want_units) << c.text.size() << " bytes";
        // Never a lone high surrogate at the cut.
        size_t n = wcslen(w);
        // An empty result has no last unit to look at.
        if (n) {
            EXPECT_FALSE(w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF);
        }
    }
}

TEST(U8w, MalformedBytesBecomeReplacementCharacters) {
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    const wchar_t *w = u8w("a\xFF"
                           "b");
    ASSERT_EQ(wcslen(w), 3u);
    EXPECT_EQ(w[0], L'a');
    // The bad byte gives one replacement character and decoding goes on after it, so the b is
    // kept.
    EXPECT_EQ(w[1], 0xFFFD);
    EXPECT_EQ(w[2], L'b');
}
