// The build run and the play run with the real cmd.exe: what the script sees, how the
// build phase ends, the stop of the process tree and the start of the game.
#include "build_play/win/launcher_dir.h"
#include "shell/win/details.h"

namespace bp {
namespace {

class BuildRun : public LauncherDir {
  protected:
    void seeing_script(const std::string &rel, const std::string &tail = "exit /b 0") {
        script(rel, {"@echo off", "echo arg0=[%0]> \"%~dp0seen.txt\"",
                     "echo arg1=[%1]>> \"%~dp0seen.txt\"", "echo argc2=[%2]>> \"%~dp0seen.txt\"",
                     "echo cd=[%CD%]>> \"%~dp0seen.txt\"",
                     "if defined QV2_SKIP_EXTRACT (echo skip=[%QV2_SKIP_EXTRACT%]>> "
                     "\"%~dp0seen.txt\") else (echo skip=absent>> \"%~dp0seen.txt\")",
                     "if defined QV2_BUILD_ONLY (echo only=[%QV2_BUILD_ONLY%]>> "
                     "\"%~dp0seen.txt\") else (echo only=absent>> \"%~dp0seen.txt\")",
                     "set /p IN=", "echo stdin=[%IN%]>> \"%~dp0seen.txt\"", "echo out-line",
                     "echo err-line 1>&2", tail});
    }
};

// The launcher's own stdin is a pipe holding a line: a child that inherited it instead of
// the NUL device would read that line.
struct stdin_pipe {
    HANDLE old = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE rd = nullptr, wr = nullptr;
    stdin_pipe() {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        CreatePipe(&rd, &wr, &sa, 0);
        DWORD n;
        WriteFile(wr, "leaked\r\n", 8, &n, nullptr);
        CloseHandle(wr);
        SetStdHandle(STD_INPUT_HANDLE, rd);
    }
    ~stdin_pipe() {
        SetStdHandle(STD_INPUT_HANDLE, old);
        CloseHandle(rd);
    }
};

TEST_F(BuildRun, ChildSeesItsCommandLineEnvironmentAndHandles) {
    struct {
        const char *track;
        const char *arg1;
    } cases[] = {
        {"Z:/tmp/w dir/track03.bin", "\"Z:\\tmp\\w dir\""},
        {"Z:\\dumps\\qv2\\\\track03.bin", "\"Z:\\dumps\\qv2\""},
        {"track03.bin", "\"\""},
        {"Z:/track03.bin", "\"Z:\\\""},
    };
    seeing_script("launcher\\run.bat");
    std::string d = win_dir();
    std::string cd = d.substr(0, d.size() - 1);
    stdin_pipe in;
    for (auto c : cases) {
        snprintf(g_track, sizeof g_track, "%s", c.track);
        DeleteFileW(wpath("launcher\\seen.txt").c_str());
        start_build();
        ASSERT_TRUE(g_busy) << c.track << ": " << why_not_started();
        EXPECT_EQ(g_phase, 2);
        EXPECT_NE(g_bp, nullptr);
        EXPECT_FALSE(g_ready);
        EXPECT_EQ(status(), L"");
        EXPECT_EQ(g_err, 0);
        EXPECT_EQ(label(), L"STARTING...");
        EXPECT_EQ(g_bpct, 0);
        EXPECT_EQ(g_bbase, -1);
        // Only the child was to see the build-only switch.
        EXPECT_TRUE(env_is(L"QV2_SKIP_EXTRACT", L"1"));
        EXPECT_TRUE(env_is(L"QV2_BUILD_ONLY", nullptr));
        ASSERT_TRUE(finish()) << c.track;

        std::string want = "arg0=[\"" + d + "launcher\\run.bat\"]\r\narg1=[" + c.arg1 +
                           "]\r\nargc2=[]\r\ncd=[" + cd +
                           "]\r\nskip=[1]\r\nonly=[1]\r\nstdin=[]\r\n";
        EXPECT_EQ(get("launcher\\seen.txt"), want) << c.track;
        std::string log = get("build.log");
        EXPECT_NE(log.find("out-line"), std::string::npos) << log;
        EXPECT_NE(log.find("err-line"), std::string::npos) << log;
        // Exit 0 without a game: the build failed.
        EXPECT_EQ(status(), FAILED);
    }
}

TEST_F(BuildRun, LongTrackFolderReachesTheScriptWhole) {
    // A folder of 1000 characters makes the command line longer than 1024 units.
    std::string folder = "Z:/";
    while (folder.size() < 1000) folder += "long folder/";
    snprintf(g_track, sizeof g_track, "%strack03.bin", folder.c_str());
    seeing_script("launcher\\run.bat");
    start_build();
    ASSERT_TRUE(finish());
    std::string want = folder.substr(0, folder.size() - 1);
    for (char &c : want)
        if (c == '/') c = '\\';
    std::string seen = get("launcher\\seen.txt");
    EXPECT_NE(seen.find("arg1=[\"" + want + "\"]\r\n"), std::string::npos) << seen;
}

TEST_F(BuildRun, FallsBackToJogarBat) {
    seeing_script("jogar.bat");
    start_build();
    ASSERT_TRUE(g_busy) << why_not_started();
    ASSERT_TRUE(finish());
    std::string seen = get("seen.txt");
    EXPECT_EQ(seen.rfind("arg0=[\"" + win_dir() + "jogar.bat\"]\r\narg1=[\"Z:\\dumps\\qv2\"]", 0),
              0u)
        << seen;
}

TEST_F(BuildRun, MissingScriptStartsAndFails) {
    // Neither script exists: cmd.exe still starts, and the build phase ends in failure.
    start_build();
    ASSERT_TRUE(g_busy) << why_not_started();
    ASSERT_TRUE(finish());
    EXPECT_EQ(status(), FAILED);
    EXPECT_EQ(g_err, 1);
    EXPECT_FALSE(g_ready);
}

TEST_F(BuildRun, LogIsEmptiedAndReadWhileTheScriptWrites) {
    // A log of an earlier build already reached the link.
    put("build.log", "[1/3] Gerando\r\nligando qv2.exe\r\n");
    script("launcher\\run.bat",
           {"@echo off", "echo [2/5] Mapeando", ":wait", "if exist \"%~dp0go.txt\" goto go",
            "ping -n 1 127.0.0.1 >nul", "goto wait", ":go", "echo [3/5] Traduzindo", "exit /b 0"});
    start_build();
    ASSERT_TRUE(g_busy) << why_not_started();
    bool mapping = false;
    for (DWORD t0 = GetTickCount(); !mapping && GetTickCount() - t0 < 30000; Sleep(50)) {
        build_tick();
        ASSERT_NE(label(), L"LINKING...") << "the earlier log was not emptied";
        mapping = label() == L"MAPPING FUNCTIONS...";
    }
    ASSERT_TRUE(mapping);
    EXPECT_TRUE(g_busy) << "the script is still waiting";
    EXPECT_EQ(g_bbase, 18);
    EXPECT_GE(g_bpct, 18);
    EXPECT_LT(g_bpct, 22);
    // Anyone may read the log while the script holds it open for writing.
    EXPECT_EQ(get("build.log").rfind("[2/5] Mapeando\r\n", 0), 0u);

    put("launcher\\go.txt", "");
    ASSERT_TRUE(finish());
    EXPECT_EQ(label(), L"TRANSLATING CODE...");
    EXPECT_GE(g_bpct, 22);
    EXPECT_EQ(status(), FAILED) << "exit 0 without qv2.exe";
}

struct end_case {
    const char *what;
    std::vector<std::string> body; // lines of the script after "@echo off"
    const wchar_t *text;
    bool ready;
};

void PrintTo(const end_case &c, std::ostream *os) {
    *os << c.what;
}

class BuildEnd : public LauncherDir, public ::testing::WithParamInterface<end_case> {};

const std::string GAME = "echo MZ> \"%~dp0..\\qv2.exe\"";
const std::string VER = "echo 1.2.3-test> \"%~dp0..\\qv2.ver\"";

TEST_P(BuildEnd, EndText) {
    const end_case &c = GetParam();
    std::string s = "@echo off\r\n";
    for (const std::string &l : c.body) s += l + "\r\n";
    put("launcher\\run.bat", s);
    // Filler for the 131071-byte window of the failure marker.
    put("big.txt", std::string(131072, 'x'));
    g_ready = true;
    g_bfail = true; // from a build before: a new one clears it
    start_build();
    EXPECT_FALSE(g_bfail);
    ASSERT_TRUE(g_busy) << why_not_started();
    EXPECT_FALSE(g_ready);
    ASSERT_TRUE(finish());
    EXPECT_EQ(status(), c.text);
    EXPECT_EQ(g_err, c.ready ? 0 : 1);
    EXPECT_EQ(g_ready, c.ready);
    EXPECT_FALSE(g_busy);
    EXPECT_EQ(g_phase, 0);
    EXPECT_EQ(g_bp, nullptr);
    // Either failure leaves L and R working, and names them after its text.
    EXPECT_EQ(g_bfail, !c.ready);
    EXPECT_EQ(std::string(g_hint ? g_hint : "(none)"), c.ready ? "(none)" : HINT_BUILD);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildEnd,
    ::testing::Values(
        end_case{"exit 0, game and matching version", {GAME, VER, "exit /b 0"}, READY, true},
        end_case{"exit 0, version with other line ends",
                 {GAME, "copy /y \"%~dp0..\\VERSION.txt\" \"%~dp0..\\qv2.ver\" >nul", "exit /b 0"},
                 READY,
                 true},
        end_case{"exit 0, no game", {VER, "exit /b 0"}, FAILED, false},
        end_case{"exit 0, no version file", {GAME, "exit /b 0"}, FAILED, false},
        end_case{"exit 0, other version",
                 {GAME, "echo 1.2.4> \"%~dp0..\\qv2.ver\"", "exit /b 0"},
                 FAILED,
                 false},
        end_case{
            "exit 0, other version, toolchain error in the log",
            {GAME, "echo 1.2.4> \"%~dp0..\\qv2.ver\"", "echo [toolchain] ERRO: x", "exit /b 0"},
            NO_TOOLS,
            false},
        end_case{"exit 0, matching game despite a toolchain error line",
                 {GAME, VER, "echo [toolchain] ERRO: x", "exit /b 0"},
                 READY,
                 true},
        end_case{"exit 1", {GAME, VER, "exit /b 1"}, FAILED, false},
        // 259 is also the code the system reports for a process that still runs.
        end_case{"exit 259", {GAME, VER, "exit /b 259"}, FAILED, false},
        end_case{"exit 2 with a toolchain error",
                 {"echo [toolchain] ERRO: download failed", "exit /b 2"},
                 NO_TOOLS,
                 false},
        end_case{"toolchain error on stderr",
                 {"echo [toolchain] ERRO: download failed 1>&2", "exit /b 1"},
                 NO_TOOLS,
                 false},
        end_case{"toolchain error beyond the first 131071 bytes",
                 {"type \"%~dp0..\\big.txt\"", "echo [toolchain] ERRO: late", "exit /b 1"},
                 FAILED,
                 false}));

TEST_F(LauncherDir, BuildThatCannotStart) {
    // A folder in the way of build.log: the log cannot be created, so nothing starts.
    ASSERT_TRUE(CreateDirectoryW(wpath("build.log").c_str(), nullptr));
    script("launcher\\run.bat", {"@echo off", "echo ran> \"%~dp0ran.txt\""});
    g_ready = true;
    g_busy = true; // as after an extraction, whose 40 ms timer is still set
    g_phase = 1;
    SetTimer(g_hw, 1, 40, nullptr);
    uint64_t before = now_ft();
    start_build();
    EXPECT_EQ(status(), NO_LOG);
    EXPECT_EQ(g_err, 1);
    EXPECT_FALSE(g_busy);
    EXPECT_EQ(g_phase, 0);
    EXPECT_FALSE(g_ready);
    EXPECT_EQ(g_bp, nullptr);
    EXPECT_TRUE(env_is(L"QV2_BUILD_ONLY", nullptr));
    EXPECT_TRUE(timer_stopped(1)) << "the extraction's timer runs on";
    // No process was started: none is running now, and none ran the script and ended
    // (the script writes its file before it ends).
    EXPECT_TRUE(children_since(before).empty());
    EXPECT_FALSE(exists("launcher\\ran.txt"));
}

TEST_F(LauncherDir, BuildTimerReplacesTheExtractionsAndStopsAtTheEnd) {
    script("launcher\\run.bat", {"@echo off", ":wait", "if exist \"%~dp0go.txt\" exit /b 0",
                                 "ping -n 1 127.0.0.1 >nul", "goto wait"});
    SetTimer(g_hw, 1, 40, nullptr);
    start_build();
    ASSERT_TRUE(g_busy) << why_not_started();
    MSG m;
    while (PeekMessageW(&m, g_hw, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    // The first tick of the new timer comes; then at most three in 1.3 s, where a 40 ms
    // timer would give many more. A slow machine only gives fewer.
    bool first = false;
    for (DWORD t0 = GetTickCount(); !first && GetTickCount() - t0 < 10000; Sleep(10))
        first = PeekMessageW(&m, g_hw, WM_TIMER, WM_TIMER, PM_REMOVE) && m.wParam == 1;
    EXPECT_TRUE(first);
    int ticks = 0;
    for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 1300; Sleep(10))
        while (PeekMessageW(&m, g_hw, WM_TIMER, WM_TIMER, PM_REMOVE)) ticks += m.wParam == 1;
    EXPECT_LE(ticks, 3);

    put("launcher\\go.txt", "");
    ASSERT_TRUE(finish());
    EXPECT_TRUE(timer_stopped(1)) << "timer left running";
}

// A launcher folder whose name is not ASCII: the paths reach cmd.exe as UTF-16.
class UnicodeFolder : public LauncherDir {
    std::wstring folder_name() override { return L"qv2 jogo \u00e9\u4e2d"; }
};

TEST_F(UnicodeFolder, BuildRunsAndSucceeds) {
    script("launcher\\run.bat", {"@echo off", "echo [2/5] ok", GAME, VER, "exit /b 0"});
    start_build();
    ASSERT_TRUE(g_busy) << why_not_started();
    ASSERT_TRUE(finish());
    EXPECT_EQ(status(), READY);
    // The last tick may have read the log before the script wrote to it; the log in this
    // folder, read now that the script has ended, shows its step.
    build_poll();
    EXPECT_EQ(label(), L"MAPPING FUNCTIONS...");
}

// Folder names that cmd would read as syntax, and the dump's folder inside such a folder:
// the script gets both paths as they are. No `%NAME%` here: Wine 8's cmd expands again
// what a variable (and a batch file's %1) expanded to, which Windows does not, so under
// Wine no command line could bring one through.
class OddFolder : public LauncherDir {
    std::wstring folder_name() override { return L"qv2 !x! & ^ (b)"; }
};

TEST_F(OddFolder, ScriptGetsThePathsUnchanged) {
    // `set` prints the values as they are, without a second expansion or a parse.
    script("launcher\\run.bat", {"@echo off", "set \"ZZT=%~1\"", "set \"ZZD=%~dp0\"",
                                 "set ZZ> \"%~dp0seen.txt\"", GAME, VER});
    std::string d = win_dir();
    snprintf(g_track, sizeof g_track, "%strack03.bin", d.c_str());
    start_build();
    ASSERT_TRUE(g_busy) << why_not_started();
    ASSERT_TRUE(finish());
    EXPECT_EQ(status(), READY) << why_not_started();
    EXPECT_EQ(get("launcher\\seen.txt"),
              "ZZD=" + d + "launcher\\\r\nZZT=" + d.substr(0, d.size() - 1) + "\r\n");
    // The two variables were for the child alone.
    EXPECT_TRUE(env_is(L"QV2_TRACK", nullptr));
    EXPECT_TRUE(env_is(L"QV2_SCRIPT", nullptr));
}

// stop_build runs the system folder's taskkill by its full path. Wine's own has no /T, so
// the stand-in takes its place in the prefix's system folder for the test, and Wine is
// told to load it rather than its builtin; the builtin's file comes back after.
class StopBuild : public LauncherDir {
  protected:
    std::wstring standin, saved;
    void SetUp() override {
        LauncherDir::SetUp();
        wchar_t sys[MAX_PATH];
        ASSERT_GT(GetSystemDirectoryW(sys, MAX_PATH), 0u);
        standin = std::wstring(sys) + L"\\taskkill.exe";
        saved = exe_dir() + L"taskkill.saved";
        ASSERT_TRUE(CopyFileW(standin.c_str(), saved.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((exe_dir() + L"tools\\taskkill-standin\\taskkill.exe").c_str(),
                              standin.c_str(), FALSE));
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(k, L"taskkill.exe", 0, REG_SZ, (const BYTE *)L"native", 14);
        RegCloseKey(k);
        SetEnvironmentVariableW(L"QV2_STANDIN_LOG", wpath("standin.txt").c_str());
    }
    void TearDown() override {
        LauncherDir::TearDown();
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"taskkill.exe");
        for (int i = 0; i < 50 && !CopyFileW(saved.c_str(), standin.c_str(), FALSE); i++)
            Sleep(100);
        DeleteFileW(saved.c_str());
    }
};

TEST_F(StopBuild, EndsTheWholeTreeHidden) {
    script("launcher\\run.bat",
           {"@echo off", "echo started> \"%~dp0..\\started.txt\"",
            "cmd /c ping -n 300 127.0.0.1 >nul", "echo not stopped> \"%~dp0..\\after.txt\""});
    start_build();
    ASSERT_TRUE(g_busy) << why_not_started();
    DWORD pid = GetProcessId(g_bp);
    // Wait for the grandchild (cmd.exe, then ping.exe) to be running.
    std::vector<DWORD> tree;
    for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 30000; Sleep(100)) {
        tree = tree_of(pid);
        bool deep = false;
        for (DWORD p : tree) {
            HANDLE h = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
            PROCESSENTRY32W e = {};
            e.dwSize = sizeof e;
            for (BOOL ok = Process32FirstW(h, &e); ok; ok = Process32NextW(h, &e))
                if (e.th32ProcessID == p && _wcsicmp(e.szExeFile, L"ping.exe") == 0) deep = true;
            CloseHandle(h);
        }
        if (deep) break;
    }
    ASSERT_TRUE(exists("started.txt"));
    std::vector<HANDLE> hs;
    for (DWORD p : tree)
        if (HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, p)) hs.push_back(h);
    ASSERT_GE(hs.size(), 2u) << "cmd.exe and ping.exe below the build";

    stop_build();

    EXPECT_EQ(WaitForSingleObject(g_bp, 10000), WAIT_OBJECT_0) << "the build's cmd.exe runs on";
    for (HANDLE h : hs) {
        EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0) << "a child of the build runs on";
        CloseHandle(h);
    }
    // Started once, with the build's id, on a console of its own that has no window.
    char want[128];
    snprintf(want, sizeof want, "\" /PID %lu /T /F|console=1|window=0\n", pid);
    EXPECT_EQ(get("standin.txt"), "cmd=\"" + utf8(standin) + want);
    // Every process of the tree has ended above, so nothing can write the file any more.
    EXPECT_FALSE(exists("after.txt"));
}

TEST_F(StopBuild, NothingToStopWithoutABuild) {
    stop_build();
    EXPECT_FALSE(exists("standin.txt"));
}

// The play run: the script in a console of its own, without the build-only switch.
class PlayRun : public StopBuild {
  protected:
    void SetUp() override {
        StopBuild::SetUp();
        // The stand-in doubles as a probe of the console it runs on.
        ASSERT_TRUE(CopyFileW(standin.c_str(), wpath("launcher\\probe.exe").c_str(), FALSE));
    }
    // `root` is how the script names the launcher folder.
    void play_script(const std::string &rel, const std::string &root) {
        std::string out = "\"" + root + "play.tmp\"";
        script(rel, {"@echo off", "\"" + root + "launcher\\probe.exe\" play",
                     "echo arg0=[%0]> " + out, "echo arg1=[%1]>> " + out,
                     "if defined QV2_SKIP_EXTRACT (echo skip=[%QV2_SKIP_EXTRACT%]>> " + out +
                         ") else (echo skip=absent>> " + out + ")",
                     "if defined QV2_BUILD_ONLY (echo only=[%QV2_BUILD_ONLY%]>> " + out +
                         ") else (echo only=absent>> " + out + ")",
                     "move /y " + out + " \"" + root + "play.txt\" >nul"});
    }
};

TEST_F(PlayRun, StartsTheScriptInItsOwnConsoleAndCloses) {
    // A build run first, in the same launcher: its switch must not reach the play run.
    script("launcher\\run.bat", {"@echo off", GAME, VER});
    start_build();
    ASSERT_TRUE(finish());
    ASSERT_EQ(status(), READY);
    SetEnvironmentVariableW(L"QV2_BUILD_ONLY", L"1");
    SetEnvironmentVariableW(L"QV2_SKIP_EXTRACT", nullptr);

    play_script("launcher\\run.bat", "%~dp0..\\");
    do_play();
    EXPECT_TRUE(g_exit);
    EXPECT_FALSE(IsWindow(g_hw)) << "the window is destroyed";
    ASSERT_TRUE(wait_for("play.txt"));
    EXPECT_EQ(get("play.txt"), "arg0=[\"" + win_dir() +
                                   "launcher\\run.bat\"]\r\n"
                                   "arg1=[\"Z:\\dumps\\qv2\"]\r\nskip=[1]\r\nonly=absent\r\n");
    std::string probe = get("standin.txt");
    EXPECT_NE(probe.find("play|"), std::string::npos) << probe;
    EXPECT_NE(probe.find("|window=1\n"), std::string::npos) << "no console window: " << probe;
}

TEST_F(PlayRun, FallsBackToJogarBat) {
    play_script("jogar.bat", "%~dp0");
    g_ready = true;
    do_play();
    EXPECT_TRUE(g_exit);
    ASSERT_TRUE(wait_for("play.txt"));
    std::string got = get("play.txt");
    EXPECT_EQ(got.rfind("arg0=[\"" + win_dir() + "jogar.bat\"]\r\n", 0), 0u) << got;
}

TEST_F(LauncherDir, PlayWithoutTheScript) {
    // Neither launcher\run.bat nor jogar.bat: cmd.exe would start and find nothing to run,
    // so the launcher would close as if the game had started.
    uint64_t before = now_ft();
    g_ready = true;
    do_play();
    EXPECT_FALSE(g_exit);
    EXPECT_TRUE(IsWindow(g_hw)) << "the launcher stays open";
    EXPECT_EQ(status(), L"Could not start the game (launcher\\run.bat is missing).");
    EXPECT_EQ(g_err, 1);
    EXPECT_TRUE(children_since(before).empty()) << "nothing was started";
}

TEST_F(LauncherDir, PlayThatCannotStart) {
    // A launcher folder that does not exist cannot be the play run's current directory.
    snprintf(g_exedir, sizeof g_exedir, "%s", (win_dir() + "gone/").c_str());
    for (char &c : g_exedir)
        if (c == '\\') c = '/';
    g_ready = true;
    do_play();
    EXPECT_FALSE(g_exit);
    EXPECT_TRUE(IsWindow(g_hw));
    EXPECT_EQ(status(), L"Could not start the game (launcher\\run.bat is missing).");
    EXPECT_EQ(g_err, 1);
    EXPECT_TRUE(g_ready) << "PLAY stays enabled";
}

} // namespace
} // namespace bp
