// Paths past the 260 units of the plain Win32 forms: the file helpers hand them to the
// system in their full \\?\ form, so a launcher folder deep in the tree still works on a
// Windows without long-path support. (Wine takes long plain paths as well, so the form
// itself is checked here, and the round trip proves the system takes it.)
#include "core/lc_file.h"
#include "core/win/u8w.h"
#include "support/wide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <cwchar>
#include <string>

namespace {

using fx::utf8;

std::wstring dup_form(const std::wstring &in) {
    wchar_t *w = (wchar_t *)malloc((in.size() + 1) * sizeof(wchar_t));
    wcscpy(w, in.c_str());
    wchar_t *r = lc_long_form(w);
    std::wstring out = r;
    free(r);
    return out;
}

} // namespace

TEST(LongForm, OnlyLongPathsChange) {
    std::wstring part(60, L'p');
    std::wstring d = L"C:/" + part + L"/" + part + L"/" + part; // 185 units
    std::wstring longer = d + L"/" + part + L"/x.bin";          // 252 units
    EXPECT_EQ(dup_form(d), d);                                  // short: as it was
    std::wstring edge(247, L'e');
    edge.replace(0, 3, L"C:/");
    EXPECT_EQ(dup_form(edge), edge); // 247 units: as it was
    std::wstring want =
        L"\\\\?\\C:\\" + part + L"\\" + part + L"\\" + part + L"\\" + part + L"\\x.bin";
    EXPECT_EQ(dup_form(longer), want);
    // "." and "..", doubled and mixed separators are resolved before the prefix goes on.
    EXPECT_EQ(
        dup_form(L"C:/" + part + L"//./zz/..\\" + part + L"/" + part + L"/" + part + L"/x.bin"),
        want);
    // A share, and a path already in the long form.
    std::wstring unc = L"\\\\server\\share\\" + part + L"\\" + part + L"\\" + part + L"\\" + part;
    EXPECT_EQ(dup_form(unc),
              L"\\\\?\\UNC\\server\\share\\" + part + L"\\" + part + L"\\" + part + L"\\" + part);
    EXPECT_EQ(dup_form(want), want);
    EXPECT_EQ(lc_long_form(nullptr), nullptr);
}

TEST(LongForm, FoldersAndFilesDeepInTheTree) {
    wchar_t tmp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
    std::wstring base = std::wstring(tmp) + L"qv2long" + std::to_wstring(GetCurrentProcessId());
    std::wstring dir = base;
    for (int i = 0; dir.size() < 700; i++) dir += L"/" + std::wstring(120, (wchar_t)(L'a' + i));
    dir += L"/Ünïcødé";
    lc_mkdirs(utf8(dir).c_str());
    std::wstring file = dir + L"/data.bin";
    FILE *fp = lc_fopen(utf8(file).c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fputs("deep", fp);
    fclose(fp);
    // The file is there under its long form, which any Windows accepts.
    wchar_t *w = (wchar_t *)malloc((file.size() + 1) * sizeof(wchar_t));
    wcscpy(w, file.c_str());
    w = lc_long_form(w);
    ASSERT_EQ(std::wstring(w).rfind(L"\\\\?\\", 0), 0u);
    EXPECT_NE(GetFileAttributesW(w), INVALID_FILE_ATTRIBUTES);
    free(w);
    fp = lc_fopen(utf8(file).c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char b[8] = {};
    EXPECT_EQ(fread(b, 1, sizeof b, fp), 4u);
    fclose(fp);
    EXPECT_STREQ(b, "deep");
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(base), ec);
}
