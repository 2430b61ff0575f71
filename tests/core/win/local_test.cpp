// What may be opened without anyone choosing it, on Windows: a regular file on the disk,
// never a device, a folder or a file whose data is kept elsewhere, and a listing leaves
// the last out.
#include "core/lc_file.h"
#include "support/wide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

namespace {

class WinLocal : public ::testing::Test {
  protected:
    std::wstring root;
    std::string u8;
    void SetUp() override {
        wchar_t t[MAX_PATH];
        GetTempPathW(MAX_PATH, t);
        root = std::wstring(t) + L"qv2local" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(root.c_str(), nullptr);
        u8 = fx::utf8(root);
    }
    void TearDown() override {
        for (const wchar_t *n : {L"\\plain.gdi", L"\\offline.gdi"}) {
            SetFileAttributesW((root + n).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW((root + n).c_str());
        }
        RemoveDirectoryW((root + L"\\folder.gdi").c_str());
        RemoveDirectoryW(root.c_str());
    }
    void make(const wchar_t *name) {
        HANDLE h = CreateFileW((root + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n;
        WriteFile(h, "x", 1, &n, nullptr);
        CloseHandle(h);
    }
};

int keep(void *ctx, const lc_dirent *e) {
    ((std::set<std::string> *)ctx)->insert(e->name);
    return 0;
}

TEST_F(WinLocal, OnlyRegularFilesOnTheDiskOpen) {
    make(L"\\plain.gdi");
    ASSERT_TRUE(CreateDirectoryW((root + L"\\folder.gdi").c_str(), nullptr));
    FILE *fp = lc_fopen_local((u8 + "\\plain.gdi").c_str());
    ASSERT_NE(fp, nullptr);
    char c = 0;
    EXPECT_EQ(fread(&c, 1, 1, fp), 1u);
    EXPECT_EQ(c, 'x');
    fclose(fp);
    // Devices answer to these names in any folder, and a folder is no file.
    for (std::string p : {u8 + "\\folder.gdi", std::string("NUL"), u8 + "\\NUL", u8 + "\\nul.gdi",
                          std::string("\\\\.\\NUL"), std::string("CONIN$"), u8 + "\\none.gdi"}) {
        FILE *d = lc_fopen_local(p.c_str());
        EXPECT_EQ(d, nullptr) << p;
        if (d) fclose(d);
    }
}

TEST_F(WinLocal, AFileKeptElsewhereIsNeitherOpenedNorListed) {
    make(L"\\plain.gdi");
    make(L"\\offline.gdi");
    ASSERT_TRUE(SetFileAttributesW((root + L"\\offline.gdi").c_str(), FILE_ATTRIBUTE_OFFLINE));
    if (!(GetFileAttributesW((root + L"\\offline.gdi").c_str()) & FILE_ATTRIBUTE_OFFLINE))
        GTEST_SKIP() << "this file system keeps no offline attribute";
    EXPECT_EQ(lc_fopen_local((u8 + "\\offline.gdi").c_str()), nullptr);
    std::set<std::string> seen;
    EXPECT_EQ(lc_dir_list(u8.c_str(), 100, keep, &seen), 2);
    EXPECT_EQ(seen, std::set<std::string>{"plain.gdi"});
}

} // namespace
