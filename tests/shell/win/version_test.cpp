// Quorvantel2.exe describes itself: its version resource names the product, the launcher's
// own version and the file; its manifest (RT_MANIFEST 1) lists Windows 10/11, asks for
// common controls 6, long paths and asInvoker and leaves DPI awareness to start-up; its
// PE header carries no time. The exe is the one built beside this test program; the
// manifest is also read the way the loader reads it, through an activation context.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwctype>
#include <cwchar>
#include <string>
#include <vector>

#include "launcher_version.h"
#include "support/wide.h"

namespace {

std::wstring launcher_exe() {
    wchar_t p[1100];
    DWORD n = GetModuleFileNameW(nullptr, p, 1100);
    std::wstring s(p, n);
    return s.substr(0, s.find_last_of(L'\\') + 1) + L"Quorvantel2.exe";
}

std::vector<char> read_file(const std::wstring &path) {
    std::vector<char> out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    DWORD size = GetFileSize(h, nullptr), got = 0;
    out.resize(size);
    if (!ReadFile(h, out.data(), size, &got, nullptr) || got != size) out.clear();
    CloseHandle(h);
    return out;
}

// The exe's version resource, read as Explorer's Properties dialog reads it.
class Version : public ::testing::Test {
  protected:
    std::wstring exe = launcher_exe();
    std::vector<char> info;
    std::wstring table; // \StringFileInfo\<language><code page>\, from the Translation list

    void SetUp() override {
        ASSERT_NE(GetFileAttributesW(exe.c_str()), INVALID_FILE_ATTRIBUTES)
            << "no Quorvantel2.exe beside the test program";
        DWORD ignored = 0, size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "Quorvantel2.exe has no version resource";
        info.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
        WORD *tr = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", (void **)&tr, &len));
        ASSERT_GE(len, 4u);
        wchar_t t[64];
        swprintf(t, 64, L"\\StringFileInfo\\%04x%04x\\", tr[0], tr[1]);
        table = t;
    }

    std::wstring value(const wchar_t *name) {
        wchar_t *v = nullptr;
        UINT len = 0;
        if (!VerQueryValueW(info.data(), (table + name).c_str(), (void **)&v, &len) || !v)
            return L"(missing)";
        return std::wstring(v, wcsnlen(v, len));
    }
};

TEST_F(Version, NamesTheProductTheFileAndTheLauncherVersion) {
    EXPECT_EQ(table, L"\\StringFileInfo\\040904b0\\") << "U.S. English, Unicode";
    EXPECT_EQ(value(L"ProductName"), L"Quorvantel 2 Launcher");
    EXPECT_EQ(value(L"OriginalFilename"), L"Quorvantel2.exe");
    EXPECT_EQ(value(L"InternalName"), L"Quorvantel2");
    EXPECT_EQ(value(L"ProductVersion"), fx::wide(QV2_LAUNCHER_VERSION_STR));
    EXPECT_EQ(value(L"FileVersion"), fx::wide(QV2_LAUNCHER_VERSION_STR));
    EXPECT_NE(value(L"FileDescription").find(L"Quorvantel 2 Launcher"), std::wstring::npos)
        << value(L"FileDescription");
    std::wstring c = value(L"LegalCopyright");
    EXPECT_EQ(c.rfind(L"Copyright (C) ", 0), 0u) << c;
    EXPECT_NE(c.find(L"Quorvantel 2 Launcher"), std::wstring::npos) << c;
}

TEST_F(Version, FixedPartHoldsTheSameNumbersAndNoDate) {
    VS_FIXEDFILEINFO *f = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", (void **)&f, &len));
    ASSERT_EQ(len, sizeof *f);
    EXPECT_EQ(f->dwSignature, 0xFEEF04BDu);
    const unsigned v[] = {QV2_LAUNCHER_VERSION_NUMS};
    EXPECT_EQ(f->dwProductVersionMS, (DWORD)MAKELONG(v[1], v[0]));
    EXPECT_EQ(f->dwProductVersionLS, (DWORD)MAKELONG(v[3], v[2]));
    EXPECT_EQ(f->dwFileVersionMS, f->dwProductVersionMS);
    EXPECT_EQ(f->dwFileVersionLS, f->dwProductVersionLS);
    EXPECT_EQ(f->dwFileType, (DWORD)VFT_APP);
    EXPECT_EQ(f->dwFileDateMS, 0u);
    EXPECT_EQ(f->dwFileDateLS, 0u);
    // The text form is the project's version: its numbers, without the fourth when it is 0.
    wchar_t text[64];
    swprintf(text, 64, L"%u.%u.%u", v[0], v[1], v[2]);
    if (v[3]) swprintf(text, 64, L"%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
    EXPECT_EQ(value(L"ProductVersion"), text);
}

// The manifest resource's text, loaded from the exe as data.
std::string manifest_text(int *count) {
    std::string text;
    HMODULE m = LoadLibraryExW(launcher_exe().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!m) return text;
    *count = 0;
    EnumResourceNamesW(
        m, RT_MANIFEST,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR n) -> BOOL {
            ++*(int *)n;
            return TRUE;
        },
        (LONG_PTR)count);
    if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        HGLOBAL g = LoadResource(m, r);
        const char *p = g ? (const char *)LockResource(g) : nullptr;
        if (p) text.assign(p, SizeofResource(m, r));
    }
    FreeLibrary(m);
    return text;
}

// The start tag (up to its '>') of the first element whose start tag holds `needle`.
std::string tag_with(const std::string &xml, const std::string &needle) {
    size_t at = xml.find(needle);
    if (at == std::string::npos) return "";
    size_t open = xml.rfind('<', at), close = xml.find('>', at);
    if (open == std::string::npos || close == std::string::npos) return "";
    return xml.substr(open, close - open + 1);
}

TEST(Manifest, IsResourceOneWithTheEntriesTheLauncherNeeds) {
    int count = -1;
    std::string xml = manifest_text(&count);
    ASSERT_FALSE(xml.empty()) << "no RT_MANIFEST resource with id 1";
    EXPECT_EQ(count, 1) << "one manifest resource, not a second from the toolchain";

    std::string cc = tag_with(xml, "\"Microsoft.Windows.Common-Controls\"");
    EXPECT_NE(cc.find("version=\"6.0.0.0\""), std::string::npos) << cc;
    EXPECT_NE(cc.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << cc;
    EXPECT_NE(tag_with(xml, "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}").find("<supportedOS"),
              std::string::npos)
        << "Windows 10 and 11";
    EXPECT_NE(tag_with(xml, "level=\"asInvoker\"").find("<requestedExecutionLevel"),
              std::string::npos);
    size_t lp = xml.find("<longPathAware");
    ASSERT_NE(lp, std::string::npos);
    std::string lpa = xml.substr(lp, xml.find("</longPathAware>", lp) - lp);
    EXPECT_NE(lpa.find("xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\""),
              std::string::npos)
        << lpa;
    EXPECT_EQ(lpa.substr(lpa.find('>') + 1), "true") << lpa;
    // Start-up declares DPI awareness itself; a manifest setting would take precedence.
    for (const char *dpi : {"dpiAware", "dpiAwareness", "gdiScaling"})
        EXPECT_EQ(xml.find(dpi), std::string::npos) << dpi;
}

// The manifest as the loader reads it: an activation context made from the exe's resource.
class ActCtx : public ::testing::Test {
  protected:
    HANDLE ctx = INVALID_HANDLE_VALUE;
    std::wstring exe = launcher_exe();

    void SetUp() override {
        ACTCTXW a = {};
        a.cbSize = sizeof a;
        a.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        a.lpSource = exe.c_str();
        a.lpResourceName = MAKEINTRESOURCEW(1);
        ctx = CreateActCtxW(&a);
        ASSERT_NE(ctx, INVALID_HANDLE_VALUE) << "the manifest is refused: " << GetLastError();
    }
    void TearDown() override {
        if (ctx != INVALID_HANDLE_VALUE) ReleaseActCtx(ctx);
    }
};

TEST_F(ActCtx, RunsAsInvokerWithLongPathsAndWithoutADpiSetting) {
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION rl = {};
    SIZE_T got = 0;
    ASSERT_TRUE(QueryActCtxW(0, ctx, nullptr, RunlevelInformationInActivationContext, &rl,
                             sizeof rl, &got));
    EXPECT_EQ(rl.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(rl.UiAccess, 0u);

    wchar_t v[64] = {};
    ASSERT_TRUE(QueryActCtxSettingsW(0, ctx,
                                     L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                     L"longPathAware", v, 64, &got));
    EXPECT_STREQ(v, L"true");
    EXPECT_FALSE(QueryActCtxSettingsW(0, ctx,
                                      L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                      L"dpiAware", v, 64, &got));
    EXPECT_FALSE(QueryActCtxSettingsW(0, ctx,
                                      L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                      L"dpiAwareness", v, 64, &got));
}

TEST_F(ActCtx, ListsWindows10AmongTheSupportedSystems) {
    std::vector<unsigned char> buf(4096);
    SIZE_T got = 0;
    ASSERT_TRUE(QueryActCtxW(0, ctx, nullptr, CompatibilityInformationInActivationContext,
                             buf.data(), buf.size(), &got));
    DWORD n = 0;
    memcpy(&n, buf.data(), sizeof n);
    EXPECT_EQ(n, 4u) << "Windows 10/11, 8.1, 8 and 7";
    // The element layout grew over Windows versions: look for the GUID's bytes.
    const GUID win10 = {
        0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
    bool found = false;
    for (size_t i = 4; i + sizeof win10 <= got && !found; i++)
        found = memcmp(buf.data() + i, &win10, sizeof win10) == 0;
    EXPECT_TRUE(found);
}

// With the context active, comctl32.dll is the Common-Controls 6.0 assembly from the
// side-by-side store, not the version 5 copy in the system folder. (Wine's comctl32 tells
// 5.81 from DllGetVersion for both, so the check is where the library came from.)
TEST_F(ActCtx, BringsCommonControlsSix) {
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(ctx, &cookie));
    HMODULE cc = LoadLibraryW(L"comctl32.dll");
    wchar_t path[1100] = {};
    if (cc) GetModuleFileNameW(cc, path, 1100);
    DeactivateActCtx(0, cookie);
    ASSERT_NE(cc, nullptr);
    std::wstring p(path);
    for (auto &c : p) c = towlower(c);
    EXPECT_NE(p.find(L"\\winsxs\\"), std::wstring::npos) << path;
    EXPECT_NE(p.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
              std::wstring::npos)
        << path;
    FreeLibrary(cc);
}

TEST(PeHeader, CarriesNoLinkTime) {
    std::vector<char> pe = read_file(launcher_exe());
    ASSERT_GT(pe.size(), 0x400u);
    const auto *dos = (const IMAGE_DOS_HEADER *)pe.data();
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const auto *nt = (const IMAGE_NT_HEADERS64 *)(pe.data() + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.TimeDateStamp, 0u);
    // No debug directory, whose entries would carry a time of their own.
    EXPECT_EQ(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG].Size, 0u);
    // The resource directory's own time field.
    DWORD rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
    const auto *sec = IMAGE_FIRST_SECTION(nt);
    bool seen = false;
    for (int i = 0; i < nt->FileHeader.NumberOfSections; i++, sec++) {
        if (rva < sec->VirtualAddress || rva >= sec->VirtualAddress + sec->SizeOfRawData) continue;
        size_t off = sec->PointerToRawData + (rva - sec->VirtualAddress);
        ASSERT_LE(off + sizeof(IMAGE_RESOURCE_DIRECTORY), pe.size());
        EXPECT_EQ(((const IMAGE_RESOURCE_DIRECTORY *)(pe.data() + off))->TimeDateStamp, 0u);
        seen = true;
    }
    EXPECT_TRUE(seen) << "no resource section";
}

} // namespace
