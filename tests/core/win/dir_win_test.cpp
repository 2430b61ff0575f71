// Listing a folder on Windows: names beyond ASCII come back as UTF-8, the hidden and system
// attributes are told, a folder deeper than the plain path forms is listed too, and a
// folder named two ways (case, separators) has one identity.
#include "core/lc_file.h"
#include "support/wide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

using fx::utf8;

namespace {

// Builds a real folder tree under the temp folder and checks what the listing and identity helpers
// report about it. The fixture makes a fresh root for each test and removes it with everything in
// it afterwards. Paths are built as UTF-16 for the Win32 calls and turned into UTF-8 for the lc_
// helpers. Listings arrive through a callback that copies each entry into a map keyed by name,
// which the tests then query.
struct seen {
    int dir, hidden;
    int64_t size, mtime;
};

// Returning 0 lets the listing go on. Equal names would overwrite each other here, so the tests
// compare the returned count as well as the map.
int keep(void *ctx, const lc_dirent *e) {
    (*(std::map<std::string, seen> *)ctx)[e->name] = {e->dir, e->hidden, e->size, e->mtime};
    return 0;
}

class WinDir : public ::testing::Test {
  protected:
    std::wstring root;
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        root = std::wstring(tmp) + L"qv2dir" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(GetTickCount());
        ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    }
    void TearDown() override { lc_rmtree(utf8(root).c_str()); }
    // Writes n bytes, so a listed size can be checked exactly. A failed ASSERT leaves only this
    // helper, and the test itself runs on.
    void file(const std::wstring &rel, int n) {
        FILE *fp = lc_fopen(utf8(root + L"\\" + rel).c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        for (int i = 0; i < n; i++) fputc('x', fp);
        fclose(fp);
    }
};

} // namespace

TEST_F(WinDir, NamesKindsSizesTimesAndAttributes) {
    file(L"Quorvantel 2 (Europa) (Faixa 3).bin", 2352);
    file(L"ディスク.gdi", 89);
    file(L"desktop.ini", 10);
    SetFileAttributesW((root + L"\\desktop.ini").c_str(),
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(CreateDirectoryW((root + L"\\Transferências").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root + L"\\$RECYCLE.BIN").c_str(), nullptr));
    SetFileAttributesW((root + L"\\$RECYCLE.BIN").c_str(), FILE_ATTRIBUTE_HIDDEN);

    std::map<std::string, seen> m;
    // The folder given with "/" and a trailing separator, as the launcher forms folders.
    std::string dir = utf8(root) + "/";
    // Three files and two folders make 5, so "." and ".." are not counted.
    EXPECT_EQ(lc_dir_list(dir.c_str(), 100, keep, &m), 5);
    ASSERT_EQ(m.size(), 5u);
    std::string track = "Quorvantel 2 (Europa) (Faixa 3).bin";
    // Indexing a name that is absent inserts a zeroed entry, so the nonzero expectations are what
    // prove a name came back intact.
    EXPECT_EQ(m[track].dir, 0);
    EXPECT_EQ(m[track].size, 2352);
    EXPECT_EQ(m[track].hidden, 0);
    EXPECT_EQ(m[track].mtime, lc_path_mtime(utf8(root + L"\\" + fx::wide(track)).c_str()));
    EXPECT_EQ(m["ディスク.gdi"].size, 89);
    EXPECT_EQ(m["desktop.ini"].hidden, 1);
    EXPECT_EQ(m["Transferências"].dir, 1);
    EXPECT_EQ(m["Transferências"].hidden, 0);
    EXPECT_EQ(m["$RECYCLE.BIN"].hidden, 1);
    // The map still holds the first listing, so only the returned count shows that the limit of 2
    // was kept.
    EXPECT_EQ(lc_dir_list(dir.c_str(), 2, keep, &m), 2);
    EXPECT_EQ(lc_dir_list(utf8(root + L"\\missing").c_str(), 100, keep, &m), -1);
}

TEST_F(WinDir, AFolderBeyondThePlainPathLengthIsListed) {
    std::wstring deep = root;
    // Each round adds 24 units and creates one level, so the parent is there for the next: a root
    // of 40 units reaches 304 after 11 rounds.
    while (deep.size() < 300) {
        deep += L"\\folder with a long name";
        lc_mkdir1(utf8(deep).c_str());
    }
    FILE *fp = lc_fopen(utf8(deep + L"\\track03.bin").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    std::map<std::string, seen> m;
    EXPECT_EQ(lc_dir_list(utf8(deep).c_str(), 100, keep, &m), 1);
    EXPECT_EQ(m.count("track03.bin"), 1u);
}

TEST_F(WinDir, OneFolderNamedTwoWaysHasOneIdentity) {
    ASSERT_TRUE(CreateDirectoryW((root + L"\\Downloads").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root + L"\\Desktop").c_str(), nullptr));
    lc_fid a, b, c;
    ASSERT_EQ(lc_path_fid(utf8(root + L"\\Downloads").c_str(), &a), 0);
    std::string other = utf8(root) + "/DOWNLOADS/";
    for (char &ch : other)
        if (ch == '\\') ch = '/';
    ASSERT_EQ(lc_path_fid(other.c_str(), &b), 0);
    ASSERT_EQ(lc_path_fid(utf8(root + L"\\Desktop").c_str(), &c), 0);
    EXPECT_TRUE(a.vol == b.vol && a.file == b.file);
    EXPECT_FALSE(a.vol == c.vol && a.file == c.file);
    // This check comes last because it reuses c, which the comparison above still needs.
    EXPECT_EQ(lc_path_fid(utf8(root + L"\\missing").c_str(), &c), -1);
}
