// The build run and the play run of the build script, and the build phase's timer tick.
#include "build_play/win/build.h"

#include <cwchar>

#include "build_play/build_check.h"
#include "build_play/logscan.h"
#include "core/lc_file.h"
#include "core/win/u8w.h"
#include "presentation/layout.h"
#include "shell/win/details.h"
#include "shell/win/launcher.h"

namespace {

// Both folders of a command line are at most LC_FMT_CAP - 1 units, so a whole line always
// fits: a line cut short would name another program or another folder.
constexpr int CMD_CAP = 3000;
wchar_t build_cmd[CMD_CAP]; // command line of the build run
wchar_t play_cmd[CMD_CAP];  // command line of the play run
char log_text[LOG_MAX];     // build.log as the last tick saw it

bool readable(const char *name) {
    char path[LC_FMT_CAP];
    snprintf(path, sizeof path, "%s%s", g_exedir, name);
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return false;
    fclose(fp);
    return true;
}

// `name` in the system folder, by its full path, into `out` (MAX_PATH + 16 units): a bare
// name is searched for in the launcher's own folder first, where anyone who can write
// there could put a program of that name. false when the folder cannot be had.
bool system_program(const wchar_t *name, wchar_t *out) {
    wchar_t sys[MAX_PATH];
    UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    return n > 0 && n < MAX_PATH && swprintf(out, MAX_PATH + 16, L"%ls\\%ls", sys, name) > 0;
}

// The script, the folders and the command line shared by both runs. `exe` and `trk` hold
// LC_FMT_CAP units each, `app` MAX_PATH + 16, `cmd` CMD_CAP. The script's path and the
// track folder reach cmd through QV2_SCRIPT and QV2_TRACK, which it expands once: written
// into the line itself, a `%NAME%` in a folder's name would be expanded and `&` or `^`
// read as syntax, and the script would get another path. /d keeps a registry AutoRun
// command out of the run, /v:off a `!x!` in a name as it is. false when cmd.exe cannot be
// found.
bool script_cmd(wchar_t *exe, wchar_t *trk, wchar_t *app, wchar_t *cmd) {
    char td[LC_FMT_CAP];
    track_dir(g_track, td);
    win_path(g_exedir, exe);
    win_path(td, trk);

    const wchar_t *script = readable("launcher/run.bat") ? L"launcher\\run.bat" : L"jogar.bat";
    wchar_t path[LC_FMT_CAP + 32];
    swprintf(path, LC_FMT_CAP + 32, L"%ls%ls", exe, script);
    SetEnvironmentVariableW(L"QV2_SCRIPT", path);
    SetEnvironmentVariableW(L"QV2_TRACK", trk[0] ? trk : nullptr);
    if (!system_program(L"cmd.exe", app)) return false;
    // An empty variable is no variable to cmd, which would then pass its name on: the
    // empty track folder is written as the empty pair of quotes itself.
    swprintf(cmd, CMD_CAP, L"\"%ls\" /d /v:off /c \"\"%%QV2_SCRIPT%%\" %ls\"", app,
             trk[0] ? L"\"%QV2_TRACK%\"" : L"\"\"");
    return true;
}

// The two variables go once the child has been made (it keeps its own copy).
void script_vars_done() {
    SetEnvironmentVariableW(L"QV2_SCRIPT", nullptr);
    SetEnvironmentVariableW(L"QV2_TRACK", nullptr);
}

const char *const NO_SCRIPT =
    N_("Could not start the build (launcher\\run.bat is missing next to Quorvantel2.exe).");
const char *const LONG_DIR =
    N_("Could not start the build: the game folder's path is too long (Windows programs start "
       "only in folders of up to 258 characters). Move the game to a shorter path.");
const char *const NO_LOG =
    N_("Could not start the build: build.log cannot be created next to Quorvantel2.exe "
       "(read-only folder, or a path too long?). Move the game to a folder you can write to.");

// Ends the build phase once the process has ended. The process handle is signalled when it
// has: an exit code alone cannot tell, since 259 is also what a live process reports.
void build_end() {
    if (!g_bp) return;
    if (WaitForSingleObject(g_bp, 0) != WAIT_OBJECT_0) return;
    DWORD code = 1;
    if (!GetExitCodeProcess(g_bp, &code)) code = 1;
    bool ok = code == 0 && needs_build() == 0;
    CloseHandle(g_bp);
    g_bp = nullptr;
    if (ok) {
        end_job(N_("Game ready! Click PLAY."), 0, true);
        return;
    }
    if (log_has("[toolchain] ERRO"))
        end_job(N_("Could not download the compiler/Python. Check your internet connection and "
                   "try SELECT FILES again (details in build.log)."),
                1, false);
    else
        end_job(N_("The build failed. Open build.log (in the game folder) to see why, then try "
                   "SELECT FILES again."),
                1, false);
    // Both failures leave the extraction in place: L shows the log, R builds again.
    g_bfail = true;
    g_hint = HINT_BUILD;
}

} // namespace

void start_build() {
    g_bfail = false;
    wchar_t exe[LC_FMT_CAP], trk[LC_FMT_CAP], log[LC_FMT_CAP], app[MAX_PATH + 16];
    bool have_cmd = script_cmd(exe, trk, app, build_cmd);
    swprintf(log, LC_FMT_CAP, L"%lsbuild.log", exe);
    // The script starts in the launcher's folder, and a current folder is limited to
    // MAX_PATH with its final backslash. Windows refuses a longer one; Wine 8 starts the
    // child anyway, which overruns its buffer and dies, and CreateProcessW may then never
    // return (seen: the window stuck at 100%).
    if (wcslen(exe) >= MAX_PATH) {
        script_vars_done();
        end_job(LONG_DIR, 1, false);
        return;
    }

    // Inheritable, so the child gets them as its standard handles; read and write sharing
    // lets the timer read the log while the script appends to it.
    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE hlog =
        CreateFileW(log, GENERIC_WRITE, share, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE hnul = CreateFileW(L"NUL", GENERIC_READ, share, &sa, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);

    // The child inherits the environment as it is at its creation; QV2_BUILD_ONLY is taken
    // away again right after, so the play run never sees it.
    SetEnvironmentVariableW(L"QV2_SKIP_EXTRACT", L"1");
    SetEnvironmentVariableW(L"QV2_BUILD_ONLY", L"1");

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = hnul;
    si.hStdOutput = hlog;
    si.hStdError = hlog;
    PROCESS_INFORMATION pi = {};

    if (hlog == INVALID_HANDLE_VALUE) {
        SetEnvironmentVariableW(L"QV2_BUILD_ONLY", nullptr);
        script_vars_done();
        if (hnul != INVALID_HANDLE_VALUE) CloseHandle(hnul);
        end_job(NO_LOG, 1, false);
        return;
    }
    BOOL ok = have_cmd && CreateProcessW(app, build_cmd, nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                         nullptr, exe, &si, &pi);
    SetEnvironmentVariableW(L"QV2_BUILD_ONLY", nullptr);
    script_vars_done();
    CloseHandle(hlog);
    if (hnul != INVALID_HANDLE_VALUE) CloseHandle(hnul);
    if (!ok) {
        end_job(NO_SCRIPT, 1, false);
        return;
    }

    CloseHandle(pi.hThread);
    g_bp = pi.hProcess;
    g_phase = PHASE_BUILD;
    g_busy = true;
    g_ready = false;
    g_bpct = 0;
    g_bbase = -1;
    g_bt1 = GetTickCount();
    g_bt0 = g_bt1;
    g_bpart = 0;
    g_bmsg = N_("STARTING...");
    set_status("", 0);
    SetTimer(g_hw, JOB_TIMER, BUILD_TICK_MS, nullptr); // replaces the extraction's timer
}

void build_poll() {
    log_read(log_text);
    log_step s = scan_log(log_text);
    g_bmsg = s.label;
    uint32_t now = GetTickCount();
    step_pct(s.base, now, &g_bbase, &g_bt1, &g_bpct);
    g_bpart = lay_build_turn(now - g_bt0);
}

void build_tick() {
    build_poll();
    build_end();
}

void do_play() {
    // cmd.exe starts even without the script, and the launcher would close as if the game
    // had started.
    if (!readable("launcher/run.bat") && !readable("jogar.bat")) {
        set_status(N_("Could not start the game (launcher\\run.bat is missing)."), 1);
        InvalidateRect(g_hw, nullptr, FALSE);
        return;
    }
    wchar_t exe[LC_FMT_CAP], trk[LC_FMT_CAP], app[MAX_PATH + 16];
    bool have_cmd = script_cmd(exe, trk, app, play_cmd);
    SetEnvironmentVariableW(L"QV2_SKIP_EXTRACT", L"1");
    SetEnvironmentVariableW(L"QV2_BUILD_ONLY", nullptr);

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    bool ok = have_cmd && CreateProcessW(app, play_cmd, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                                         nullptr, exe, &si, &pi);
    script_vars_done();
    if (!ok) {
        set_status(N_("Could not start the game (launcher\\run.bat is missing)."), 1);
        InvalidateRect(g_hw, nullptr, FALSE);
        return;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    g_exit = true;
    DestroyWindow(g_hw);
}

void stop_build() {
    if (!g_bp) return;
    // The script's children (compiler, tools) must go too, hence the tree stop.
    wchar_t app[MAX_PATH + 16], cmd[MAX_PATH + 64];
    if (!system_program(L"taskkill.exe", app)) return;
    swprintf(cmd, MAX_PATH + 64, L"\"%ls\" /PID %lu /T /F", app, GetProcessId(g_bp));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(app, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return;
    WaitForSingleObject(pi.hProcess, STOP_WAIT_MS);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}
