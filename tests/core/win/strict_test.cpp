// Names that UTF-16 allows and UTF-8 cannot hold (an unpaired surrogate, which NTFS takes):
// the strict conversion refuses them instead of putting U+FFFD in their place, a listing
// leaves them out, and the real qv2disc.exe refuses such an argument and writes nothing,
// neither under the name given nor under its replaced twin.
#include "core/lc_file.h"
#include "core/win/u8w.h"
#include "support/discimg.h"
#include "support/wide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(WinStrict, UnpairedSurrogatesAreRefused) {
    const struct {
        const wchar_t *w;
        int cap;
        int want;
        const char *u8; // the result when U8_OK
    } cases[] = {
        {L"plain", 64, U8_OK, "plain"},
        {L"", 64, U8_OK, ""},
        {L"caf\u00e9 \u4e2d", 64, U8_OK, "caf\xC3\xA9 \xE4\xB8\xAD"},
        {L"pair \xD83D\xDE00", 64, U8_OK, "pair \xF0\x9F\x98\x80"},
        {L"game\xD800"
         L"dir",
         64, U8_ODD, ""},
        {L"end\xDBFF", 64, U8_ODD, ""},
        {L"\xDC00low first", 64, U8_ODD, ""},
        {L"reversed \xDE00\xD83D", 64, U8_ODD, ""},
        {L"two highs \xD83D\xD83D\xDE00", 64, U8_ODD, ""},
        // An odd name is refused as such even where it would not fit either.
        {L"x\xD800yyyyyyyyyyyy", 4, U8_ODD, ""},
        {L"abcd", 5, U8_OK, "abcd"},
        {L"abcde", 5, U8_LONG, ""},
        {L"\u00e9\u00e9", 4, U8_LONG, ""},
    };
    for (auto &c : cases) {
        char out[64];
        memset(out, 'Z', sizeof out);
        int r = u8_strict(c.w, out, c.cap);
        EXPECT_EQ(r, c.want) << c.u8;
        if (c.want == U8_OK)
            EXPECT_STREQ(out, c.u8);
        else
            EXPECT_EQ(out[0], 0) << "nothing usable is left behind";
    }
}

std::wstring temp_dir(const wchar_t *name) {
    wchar_t t[MAX_PATH];
    GetTempPathW(MAX_PATH, t);
    std::wstring d = std::wstring(t) + name + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(d.c_str(), nullptr);
    return d;
}

int keep(void *ctx, const lc_dirent *e) {
    ((std::set<std::string> *)ctx)->insert(e->name);
    return 0;
}

TEST(WinStrict, ListingLeavesOutNamesUtf8CannotHold) {
    std::wstring d = temp_dir(L"qv2strict");
    std::wstring odd = d + L"\\odd\xD800.gdi";
    HANDLE h = CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system takes no such name";
    CloseHandle(h);
    CloseHandle(CreateFileW((d + L"\\good.gdi").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    std::set<std::string> seen;
    std::string u8 = fx::utf8(d);
    ASSERT_FALSE(u8.empty());
    EXPECT_EQ(lc_dir_list(u8.c_str(), 100, keep, &seen), 2) << "both entries are read";
    EXPECT_EQ(seen, std::set<std::string>{"good.gdi"}) << "the odd one is not passed on";
    DeleteFileW(odd.c_str());
    DeleteFileW((d + L"\\good.gdi").c_str());
    RemoveDirectoryW(d.c_str());
}

// Runs qv2disc.exe with the command line `args`; its exit code.
DWORD qv2disc(const std::wstring &args) {
    wchar_t p[1100];
    DWORD n = GetModuleFileNameW(nullptr, p, 1100);
    std::wstring exe(p, n);
    exe = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"qv2disc.exe";
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
        return 99;
    WaitForSingleObject(pi.hProcess, 120000);
    DWORD rc = 99;
    GetExitCodeProcess(pi.hProcess, &rc);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return rc;
}

bool there(const std::wstring &path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(WinStrict, Qv2discRefusesAnOddDestinationAndWritesNothing) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the release's boot file is not at hand";
    std::wstring d = temp_dir(L"qv2strictx");
    fx::bytes boot = fx::boot_file();
    fx::disc disc;
    uint32_t lba = disc.add(boot);
    fx::bytes root = fx::dir_extent({fx::rec("1ST_READ.BIN;1", lba, (uint32_t)boot.size(), false)});
    disc.root(disc.add(root), (uint32_t)root.size());
    std::string track = fx::utf8(d) + "\\track03.bin";
    disc.save(track, false);
    std::wstring wtrack = d + L"\\track03.bin";

    // The same disc into a plain folder: the refusal below is the name's alone.
    EXPECT_EQ(qv2disc(L"extract \"" + wtrack + L"\" \"" + d + L"\\plain\""), 0u);
    EXPECT_TRUE(there(d + L"\\plain\\disc\\1ST_READ.BIN"));

    EXPECT_EQ(qv2disc(L"extract \"" + wtrack + L"\" \"" + d +
                      L"\\game\xD800"
                      L"dir\""),
              1u);
    EXPECT_FALSE(there(d + L"\\game\xD800"
                           L"dir"));
    EXPECT_FALSE(there(d + L"\\game\uFFFD"
                           L"dir"))
        << "written into a folder nobody named";
    // An odd source is refused too, even with its twin there to be read instead.
    ASSERT_TRUE(CopyFileW(wtrack.c_str(), (d + L"\\track\uFFFD.bin").c_str(), FALSE));
    EXPECT_EQ(qv2disc(L"verify \"" + d + L"\\track\uFFFD.bin\""), 0u);
    EXPECT_EQ(qv2disc(L"verify \"" + d + L"\\track\xDC00.bin\""), 1u);
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(d), ec);
}

} // namespace
