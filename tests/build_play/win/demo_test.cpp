// The demo build script and demo game of the demo distribution, driven by the launcher's
// build and play runs: every end text through the failure switches, the markers in order,
// and the demo game showing what was extracted.
#include "build_play/win/launcher_dir.h"

namespace bp {
namespace {

// Searched for in build.log from top to bottom, so the order here is the order the script must
// write them in. The compile marker starts with a newline, so it matches only at the start of a
// line.
const char *const MARKERS[] = {"[1/3] Gerando",
                               "[toolchain] Baixando o Python",
                               "[toolchain] Python pronto",
                               "[toolchain] Baixando o compilador",
                               "[toolchain] Extraindo",
                               "[toolchain] Compilador pronto",
                               "[2/5]",
                               "[3/5]",
                               "[4/5]",
                               "[2/3] Compilando",
                               "\ncompilando ",
                               "ligando qv2.exe"};

// A launcher folder laid out like the demo distribution, with an extracted disc.
class DemoDir : public LauncherDir {
  protected:
    void SetUp() override {
        LauncherDir::SetUp();
        std::wstring demo = exe_dir() + L"tools\\demogame\\";
        CreateDirectoryW(wpath("launcher\\demo").c_str(), nullptr);
        ASSERT_TRUE(
            CopyFileW((demo + L"run.bat").c_str(), wpath("launcher\\run.bat").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((demo + L"qv2demo.exe").c_str(),
                              wpath("launcher\\demo\\qv2demo.exe").c_str(), FALSE));
        CreateDirectoryW(wpath("disc").c_str(), nullptr);
        CreateDirectoryW(wpath("out").c_str(), nullptr);
        put("disc\\1ST_READ.BIN", "boot");
        put("disc\\IP.BIN", std::string(32768, '\0'));
        // One volume line and three file lines: the play test expects the label QUORVANTEL_2 and a
        // count of 3, so changing this listing changes what the demo game must show.
        put("out\\disc_filelist.txt", "VOLUME QUORVANTEL_2 | created 2026121700000000\n"
                                      "  45100          4 1ST_READ.BIN\n"
                                      "  45101       1000 DATA/A.BIN\n"
                                      "  45102       2000 DATA/B.BIN\n");
    }
};

// One run of the script: `fail` is the value for QV2_DEMO_FAIL, where an empty string means no
// failure, and `text` is the status expected at the end.
struct demo_case {
    const wchar_t *fail;
    const wchar_t *text;
    bool game; // qv2.exe left behind
};

class DemoEnd : public DemoDir, public ::testing::WithParamInterface<demo_case> {};

TEST_P(DemoEnd, EndText) {
    const demo_case &c = GetParam();
    SetEnvironmentVariableW(L"QV2_DEMO_FAST", L"1");
    // A null value removes the variable, so the passing case runs with the switch absent rather
    // than set to an empty string.
    SetEnvironmentVariableW(L"QV2_DEMO_FAIL", c.fail[0] ? c.fail : nullptr);
    put("qv2.exe", "stale");
    // The same version that SetUp() writes to VERSION.txt, so a matching version does not save the
    // stale game in the cases that expect it gone.
    put("qv2.ver", "1.2.3-test");
    start_build();
    // Needed before finish(), which returns true at once when g_busy is false and would hide a
    // build that never started.
    ASSERT_TRUE(g_busy) << why_not_started();
    ASSERT_TRUE(finish());
    EXPECT_EQ(status(), c.text) << get("build.log");
    // This compares pointers, not words. It works because the case table names the READY constant
    // itself; a literal with the same text could compare unequal.
    EXPECT_EQ(g_ready, c.text == READY);
    EXPECT_EQ(exists("qv2.exe"), c.game) << "a stale game is removed first";
}

// "noexe" and "badver" end with the same text and differ only in whether qv2.exe remains, which is
// why the table carries the `game` flag.
INSTANTIATE_TEST_SUITE_P(Switches, DemoEnd,
                         ::testing::Values(demo_case{L"", READY, true},
                                           demo_case{L"plain", FAILED, false},
                                           demo_case{L"toolchain", NO_TOOLS, false},
                                           demo_case{L"noexe", FAILED, false},
                                           demo_case{L"badver", FAILED, true}));

TEST_F(DemoDir, FastBuildWritesEveryMarkerInOrder) {
    SetEnvironmentVariableW(L"QV2_DEMO_FAST", L"1");
    start_build();
    ASSERT_TRUE(finish());
    ASSERT_EQ(status(), READY);
    std::string log = get("build.log");
    size_t last = 0;
    for (const char *m : MARKERS) {
        // The search starts at the top of the log each time, so it finds a marker's first
        // occurrence. Offsets 10, 40, 90 pass; a marker that also turns up before its predecessor
        // fails.
        size_t p = log.find(m);
        // This must come before the order check: npos is the largest size_t, so a missing marker
        // would pass as "later" and make the following ones fail.
        ASSERT_NE(p, std::string::npos) << m << "\n" << log;
        EXPECT_GT(p, last) << m;
        last = p;
    }
    size_t compiles = 0;
    for (size_t p = log.find("\ncompilando "); p != std::string::npos;
         p = log.find("\ncompilando ", p + 1))
        compiles++;
    EXPECT_GE(compiles, 14u) << "enough compile lines to reach 95";
    // g_track is Z:/dumps/qv2/track03.bin: the log has to show its folder only, with backslashes
    // and in quotes.
    EXPECT_NE(log.find("\"Z:\\dumps\\qv2\""), std::string::npos) << "the track folder";
    EXPECT_EQ(label(), L"LINKING...");
    EXPECT_GE(g_bpct, 96);
    EXPECT_EQ(get("qv2.ver"), get("VERSION.txt"));
    EXPECT_EQ(get("qv2.exe"), get("launcher\\demo\\qv2demo.exe"));
}

TEST_F(DemoDir, RefusesToRunWithoutTheExtractedDisc) {
    SetEnvironmentVariableW(L"QV2_DEMO_FAST", L"1");
    DeleteFileW(wpath("disc\\1ST_READ.BIN").c_str());
    start_build();
    ASSERT_TRUE(finish());
    EXPECT_EQ(status(), FAILED);
    EXPECT_NE(get("build.log").find("1ST_READ.BIN is missing"), std::string::npos);
}

// The demo at its own pace: the monitor follows it step by step. Labels only move
// forward and the percentage never goes down.
TEST_F(DemoDir, RealPaceBuildIsFollowedStepByStep) {
    start_build();
    ASSERT_TRUE(g_busy) << why_not_started();
    std::vector<std::wstring> labels;
    int pct = 0, base = 0;
    // Not finish(), because the values are checked after each tick. The unsigned subtraction stays
    // right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives 0x200, or 512 ms.
    for (DWORD t0 = GetTickCount(); g_busy && GetTickCount() - t0 < 120000; Sleep(100)) {
        build_tick();
        EXPECT_GE(g_bpct, pct);
        EXPECT_GE(g_bbase, base) << "the demo writes the markers in order";
        EXPECT_LE(g_bpct, 99);
        pct = g_bpct;
        base = g_bbase;
        // Only changes are kept: ticks showing A, A, B give two entries.
        if (labels.empty() || labels.back() != label()) labels.push_back(label());
    }
    // The loop also ends on its time limit, and then g_busy is still true.
    ASSERT_FALSE(g_busy);
    EXPECT_EQ(status(), READY);
    // A lower bound, since a step shorter than the 100 ms between ticks can pass unseen.
    EXPECT_GE(labels.size(), 5u) << "steps seen: " << labels.size();
    EXPECT_EQ(labels.back(), L"LINKING...");
}

// The play run of the demo: the script starts qv2.exe, the demo game, which shows the
// volume label and the number of files of the listing.
TEST_F(DemoDir, PlayRunStartsTheDemoGame) {
    SetEnvironmentVariableW(L"QV2_DEMO_FAST", L"1");
    start_build();
    ASSERT_TRUE(finish());
    ASSERT_EQ(status(), READY);
    do_play();
    ASSERT_TRUE(g_exit);
    HWND game = nullptr;
    // The game is started by the script in its own time, so its window is polled for, up to 30
    // seconds.
    for (DWORD t0 = GetTickCount(); !game && GetTickCount() - t0 < 30000; Sleep(100))
        game = FindWindowW(L"QV2DemoGame", L"Quorvantel 2 (demo game)");
    ASSERT_NE(game, nullptr);
    DWORD pid = 0;
    GetWindowThreadProcessId(game, &pid);
    // SYNCHRONIZE is for the wait at the end, the query right for the image path. Holding the
    // handle from here also keeps the wait tied to this process after it exits.
    HANDLE proc = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_NE(proc, nullptr);
    wchar_t path[1200];
    DWORD n = 1200;
    ASSERT_TRUE(QueryFullProcessImageNameW(proc, 0, path, &n));
    // Proves that the window belongs to the copy in this test's folder, not to a demo game left
    // running elsewhere. Windows paths ignore case, hence the comparison.
    EXPECT_EQ(_wcsicmp(path, wpath("qv2.exe").c_str()), 0) << utf8(path);

    wchar_t text[1024] = {};
    GetWindowTextW(GetDlgItem(game, 1), text, 1024);
    std::wstring t = text;
    EXPECT_NE(t.find(L"Disc volume: QUORVANTEL_2\n"), std::wstring::npos) << utf8(t);
    // The newline closes the number, so a count such as 30 would not match.
    EXPECT_NE(t.find(L"Files extracted: 3\n"), std::wstring::npos) << utf8(t);
    EXPECT_NE(t.find(L"stands in for the recompiled game"), std::wstring::npos);

    PostMessageW(game, WM_CLOSE, 0, 0);
    // Windows does not delete the file of a running program, so the game has to be gone before
    // TearDown() removes the folder.
    EXPECT_EQ(WaitForSingleObject(proc, 10000), WAIT_OBJECT_0);
    CloseHandle(proc);
}

} // namespace
} // namespace bp
