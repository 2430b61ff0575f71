// The rule for disc names that Windows would merge, rewrite or refuse, checked where it
// matters: the real qv2disc.exe extracting crafted discs onto a Windows file system (under
// Wine), which folds case and drops a name's trailing dots and spaces.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/lc_file.h"
#include "support/discimg.h"

using fx::bytes;

namespace {

std::wstring exe_dir() {
    wchar_t p[1100];
    DWORD n = GetModuleFileNameW(nullptr, p, 1100);
    std::wstring s(p, n);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::string narrow(const std::wstring &w) {
    std::string s;
    for (wchar_t c : w) s += (char)c; // the temporary folder's path is ASCII here
    return s;
}

// A whole file named in UTF-8 (fx::get takes the ANSI code page's names).
bytes get_u8(const std::string &path) {
    bytes b;
    FILE *fp = lc_fopen(path.c_str(), "rb");
    if (!fp) return b;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(fp);
    return b;
}

struct run_result {
    DWORD rc = 99;
    std::string err;
};

// Runs qv2disc.exe with `args`; its exit code and what it wrote to standard error.
run_result qv2disc(const std::string &tmp, const std::string &args) {
    run_result r;
    // A file of its own for every run, so that no run depends on the last one's child having
    // let go of its file; a run that cannot start says why.
    static int runs = 0;
    std::string errpath = tmp + "\\err" + std::to_string(runs++) + ".txt";
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE err = CreateFileA(errpath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (err == INVALID_HANDLE_VALUE) {
        r.err = "cannot create " + errpath + " (error " + std::to_string(GetLastError()) + ")";
        return r;
    }
    std::wstring cmd = L"\"" + exe_dir() + L"qv2disc.exe\" ";
    for (char c : args) cmd += (wchar_t)(unsigned char)c;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = err;
    si.hStdOutput = err;
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &si, &pi);
    DWORD why = ok ? 0 : GetLastError();
    CloseHandle(err);
    if (!ok) {
        r.err = "cannot start qv2disc.exe (error " + std::to_string(why) + ")";
        return r;
    }
    WaitForSingleObject(pi.hProcess, 120000);
    GetExitCodeProcess(pi.hProcess, &r.rc);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    bytes e = fx::get(errpath);
    r.err.assign(e.begin(), e.end());
    while (!r.err.empty() && (r.err.back() == '\n' || r.err.back() == '\r')) r.err.pop_back();
    return r;
}

struct entry {
    std::string id; // the identifier as recorded
    bytes data;
    std::string folder; // when set, the entry is this folder holding the file
};

// A track whose root holds `entries` in order, each with its own data.
fx::disc crafted(const std::vector<entry> &entries) {
    fx::disc d;
    std::vector<bytes> recs;
    for (const entry &e : entries) {
        uint32_t lba = d.add(e.data);
        bytes r = fx::rec(e.id, lba, (uint32_t)e.data.size(), false);
        if (e.folder.empty()) {
            recs.push_back(r);
            continue;
        }
        bytes sub = fx::dir_extent({r});
        recs.push_back(fx::rec(e.folder, d.add(sub), (uint32_t)sub.size(), true));
    }
    bytes root = fx::dir_extent(recs);
    d.root(d.add(root), (uint32_t)root.size());
    return d;
}

} // namespace

TEST(WinNames, CraftedDiscsNeverReplaceTheVerifiedBootFile) {
    wchar_t tmpw[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmpw), 0u);
    std::string tmp = narrow(tmpw) + "qv2names" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(tmp.c_str(), nullptr);
    bytes boot = fx::boot_file(), other = fx::pattern(262267, 9);
    const struct {
        const char *what;
        std::vector<entry> entries;
        const char *err; // the whole standard error
    } cases[] = {
        {"the boot file again in lower case",
         {{"1ST_READ.BIN;1", boot, ""}, {"1st_read.bin;1", other, ""}},
         "Unsafe file name on the disc: 1st_read.bin"},
        {"the boot file again with a space",
         {{"1ST_READ.BIN;1", boot, ""}, {"1ST_READ.BIN ;1", other, ""}},
         "Unsafe file name on the disc: 1ST_READ.BIN "},
        {"the boot file again with dots and a space",
         {{"1ST_READ.BIN;1", boot, ""}, {"1ST_READ.BIN. .;1", other, ""}},
         "Unsafe file name on the disc: 1ST_READ.BIN. "},
        {"a name Windows cannot create",
         {{"1ST_READ.BIN;1", boot, ""}, {"A|B;1", other, ""}},
         "Unsafe file name on the disc: A|B"},
        {
            "a folder Windows would write without its dot",
            {{"1ST_READ.BIN;1", boot, ""}, {"X;1", other, "DIR2."}},
            "Unsafe file name on the disc: DIR2./X",
        },
        {"the system area's name",
         {{"1ST_READ.BIN;1", boot, ""}, {"ip.bin;1", other, ""}},
         "Unsafe file name on the disc: ip.bin"},
        // Letters that Windows folds past the common alphabets: ƃ Ƃ, then ἀ Ἀ.
        {"a Latin letter of the Extended-B block in both cases",
         {{"1ST_READ.BIN;1", boot, ""},
          {"\xC6\x83.BIN;1", other, ""},
          {"\xC6\x82.BIN;1", fx::pattern(1000, 4), ""},
          {"\xE1\xBC\x80.BIN;1", fx::pattern(1000, 5), ""},
          {"\xE1\xBC\x88.BIN;1", fx::pattern(1000, 6), ""}},
         "Unsafe file name on the disc: \xC6\x82.BIN"},
        {"a Greek letter with a breathing in both cases",
         {{"1ST_READ.BIN;1", boot, ""},
          {"\xE1\xBC\x80.BIN;1", other, ""},
          {"\xE1\xBC\x88.BIN;1", fx::pattern(1000, 6), ""}},
         "Unsafe file name on the disc: \xE1\xBC\x88.BIN"},
    };
    int k = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = tmp + "\\c" + std::to_string(k++);
        CreateDirectoryA(dir.c_str(), nullptr);
        crafted(c.entries).save(dir + "\\track03.bin", false);
        run_result r = qv2disc(tmp, "extract \"" + dir + "\\track03.bin\" \"" + dir + "\\dest\"");
        EXPECT_EQ(r.rc, 1u);
        EXPECT_EQ(r.err, c.err);
        // Windows compares names without case: whatever file answers to the boot file's
        // name is the boot file whose digest was checked, and IP.BIN is the system area.
        EXPECT_EQ(fx::get(dir + "\\dest\\disc\\1ST_READ.BIN"), boot);
        fx::disc blank;
        EXPECT_EQ(fx::get(dir + "\\dest\\disc\\IP.BIN"),
                  bytes(blank.d.begin(), blank.d.begin() + 32768));
        EXPECT_EQ(GetFileAttributesA((dir + "\\dest\\disc\\DIR2").c_str()),
                  INVALID_FILE_ATTRIBUTES);
    }
    // Each pair's first file keeps what was written to it: ƃ and ἀ, written first above.
    EXPECT_EQ(get_u8(tmp + "\\c6\\dest\\disc\\\xC6\x83.BIN"), other);
    EXPECT_EQ(get_u8(tmp + "\\c7\\dest\\disc\\\xE1\xBC\x80.BIN"), other);
    // The boot file again with its separator dot is the same name: the later one is the
    // one verified, and it is not the release.
    std::string dir = tmp + "\\dot";
    CreateDirectoryA(dir.c_str(), nullptr);
    crafted({{"1ST_READ.BIN;1", boot, ""}, {"1ST_READ.BIN.;1", other, ""}})
        .save(dir + "\\track03.bin", false);
    run_result r = qv2disc(tmp, "extract \"" + dir + "\\track03.bin\" \"" + dir + "\\dest\"");
    EXPECT_EQ(r.rc, 1u);
    EXPECT_EQ(r.err.rfind("Disc version differs", 0), 0u) << r.err;
    EXPECT_EQ(GetFileAttributesA((dir + "\\dest\\disc").c_str()), INVALID_FILE_ATTRIBUTES);
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
}

// A name that no rule of names foresees but the file system takes for an earlier file: the
// short 8.3 name of a long one. The extraction compares what the file system opened, and
// refuses the later name before anything of the earlier file is lost.
TEST(WinNames, AShortNameThatOpensAnEarlierFileIsRefused) {
    wchar_t tmpw[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmpw), 0u);
    std::string tmp = narrow(tmpw) + "qv2short" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(tmp.c_str(), nullptr);
    // The short name that this volume gives the long one, and proof that it opens it.
    std::string probe = tmp + "\\probe";
    CreateDirectoryA(probe.c_str(), nullptr);
    const std::string longname = "LONGNAME_X.BIN";
    fx::put(probe + "\\" + longname, bytes{1, 2, 3});
    char shortpath[MAX_PATH];
    DWORD n = GetShortPathNameA((probe + "\\" + longname).c_str(), shortpath, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::string alias =
        std::string(shortpath).substr(std::string(shortpath).find_last_of('\\') + 1);
    if (alias == longname) GTEST_SKIP() << "this volume makes no short names";
    ASSERT_EQ(fx::get(probe + "\\" + alias), (bytes{1, 2, 3})) << alias;

    bytes boot = fx::boot_file(), first = fx::pattern(70000, 1), second = fx::pattern(50000, 2);
    std::string dir = tmp + "\\disc";
    CreateDirectoryA(dir.c_str(), nullptr);
    crafted(
        {{"1ST_READ.BIN;1", boot, ""}, {longname + ";1", first, ""}, {alias + ";1", second, ""}})
        .save(dir + "\\track03.bin", false);
    run_result r = qv2disc(tmp, "extract \"" + dir + "\\track03.bin\" \"" + dir + "\\dest\"");
    EXPECT_EQ(r.rc, 1u);
    EXPECT_EQ(r.err, "Unsafe file name on the disc: " + alias);
    EXPECT_EQ(fx::get(dir + "\\dest\\disc\\" + longname), first);
    EXPECT_EQ(fx::get(dir + "\\dest\\disc\\1ST_READ.BIN"), boot);
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
}
