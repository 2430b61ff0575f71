// A fresh launcher folder for one test of the build and play runs (support/exedir.h, with
// its launcher/ folder): g_exedir points at it, the launcher's flags are reset, and a hidden
// window stands in for g_hw. Everything the test started is ended and the folder removed
// afterwards.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "build_play/win/build.h"
#include "shell/win/launcher.h"
#include "support/exedir.h"
#include "support/wide.h"
#include "lang/lang.h"

namespace bp {

using fx::utf8;
using fx::wide;

// The folder of the running test program, with a trailing backslash.
inline std::wstring exe_dir() {
    wchar_t p[1100];
    DWORD n = GetModuleFileNameW(nullptr, p, 1100);
    std::wstring s(p, n);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

inline bool env_is(const wchar_t *name, const wchar_t *value) {
    wchar_t b[64];
    DWORD n = GetEnvironmentVariableW(name, b, 64);
    if (!value) return n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    return n > 0 && n < 64 && wcscmp(b, value) == 0;
}

// Every process descended from `root` (not `root` itself), by parent links.
inline std::vector<DWORD> tree_of(DWORD root) {
    std::vector<DWORD> pid, parent, out{root};
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e = {};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        pid.push_back(e.th32ProcessID);
        parent.push_back(e.th32ParentProcessID);
    }
    CloseHandle(snap);
    for (size_t k = 0; k < out.size(); k++)
        for (size_t i = 0; i < pid.size(); i++)
            if (parent[i] == out[k] && pid[i] != out[k]) {
                bool seen = false;
                for (DWORD o : out) seen = seen || o == pid[i];
                if (!seen) out.push_back(pid[i]);
            }
    out.erase(out.begin());
    return out;
}

// Processes below this one that were created at `since` (a FILETIME as 64 bits) or later.
inline std::vector<DWORD> children_since(uint64_t since) {
    std::vector<DWORD> out;
    for (DWORD p : tree_of(GetCurrentProcessId())) {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p);
        if (!h) continue;
        FILETIME c, e, k, u;
        if (GetProcessTimes(h, &c, &e, &k, &u) &&
            ((uint64_t)c.dwHighDateTime << 32 | c.dwLowDateTime) >= since)
            out.push_back(p);
        CloseHandle(h);
    }
    return out;
}

inline uint64_t now_ft() {
    FILETIME f;
    GetSystemTimeAsFileTime(&f);
    return (uint64_t)f.dwHighDateTime << 32 | f.dwLowDateTime;
}

class LauncherDir : public fx::TempExedir {
  protected:
    // Name of the folder made under the temporary folder; a test may pick another.
    virtual std::wstring folder_name() { return L"qv2 bp"; }
    std::string prefix() override { return utf8(folder_name()) + " "; }

    void SetUp() override {
        fx::TempExedir::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(CreateDirectoryW(wpath("launcher").c_str(), nullptr));
        snprintf(g_track, sizeof g_track, "%s", "Z:/dumps/qv2/track03.bin");

        g_busy = false;
        g_phase = 0;
        g_ready = false;
        g_exit = false;
        g_bp = nullptr;
        g_bpct = 0;
        g_bbase = -1;
        g_bt1 = 0;
        g_bmsg = "";
        set_status("(untouched)", 0);
        g_hw = CreateWindowExW(0, L"STATIC", L"qv2 build test", 0, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(g_hw, nullptr);
        for (const wchar_t *v : {L"QV2_SKIP_EXTRACT", L"QV2_BUILD_ONLY", L"QV2_DEMO_FAIL",
                                 L"QV2_DEMO_FAST", L"QV2_STANDIN_LOG"})
            SetEnvironmentVariableW(v, nullptr);
        put("VERSION.txt", "1.2.3-test\r\n");
    }

    void TearDown() override {
        if (g_bp) {
            for (DWORD p : tree_of(GetProcessId(g_bp))) {
                HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p);
                if (h) {
                    TerminateProcess(h, 1);
                    WaitForSingleObject(h, 5000);
                    CloseHandle(h);
                }
            }
            TerminateProcess(g_bp, 1);
            WaitForSingleObject(g_bp, 5000);
            CloseHandle(g_bp);
            g_bp = nullptr;
        }
        if (IsWindow(g_hw)) {
            KillTimer(g_hw, 1);
            DestroyWindow(g_hw);
        }
        g_hw = nullptr;
        g_busy = false;
        g_phase = 0;
        for (const wchar_t *v : {L"QV2_SKIP_EXTRACT", L"QV2_BUILD_ONLY", L"QV2_DEMO_FAIL",
                                 L"QV2_DEMO_FAST", L"QV2_STANDIN_LOG"})
            SetEnvironmentVariableW(v, nullptr);
        // The play run's console may still be closing: the folder goes when it lets go.
        fx::TempExedir::TearDown();
    }

    // The folder in Windows form (backslashes), with its trailing backslash.
    std::string win_dir() const {
        std::string d = dir + "\\";
        for (char &c : d)
            if (c == '/') c = '\\';
        return d;
    }
    // `rel` in the folder, in Windows form, for the wide services.
    std::wstring wpath(const std::string &rel) const { return wide(win_dir() + rel); }

    // A batch file from lines, with the CR LF line ends that cmd.exe wants.
    void script(const std::string &rel, std::initializer_list<std::string> lines) {
        std::string s;
        for (const std::string &l : lines) s += l + "\r\n";
        put(rel, s);
    }

    bool exists(const std::string &rel) {
        return GetFileAttributesW(wpath(rel).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // Waits for a file that a script makes last, by renaming it once it is complete;
    // false after `ms`.
    bool wait_for(const std::string &rel, DWORD ms = 30000) {
        for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < ms; Sleep(50))
            if (exists(rel)) return true;
        return false;
    }

    // Whether timer `id` of g_hw is stopped: a reference timer of 300 ms ticks twice, so
    // more time passes than any period the launcher uses, and no tick of `id` came in that
    // time or is due after it.
    bool timer_stopped(UINT_PTR id) {
        MSG m;
        while (PeekMessageW(&m, g_hw, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        }
        const UINT_PTR ref = 99;
        SetTimer(g_hw, ref, 300, nullptr);
        int refs = 0;
        bool seen = false;
        for (DWORD t0 = GetTickCount(); refs < 2 && GetTickCount() - t0 < 60000; Sleep(10))
            while (PeekMessageW(&m, g_hw, WM_TIMER, WM_TIMER, PM_REMOVE)) {
                refs += m.wParam == ref;
                seen = seen || m.wParam == id;
            }
        KillTimer(g_hw, ref);
        while (PeekMessageW(&m, g_hw, WM_TIMER, WM_TIMER, PM_REMOVE)) seen = seen || m.wParam == id;
        return refs >= 2 && !seen;
    }

    // Drives the build phase's ticks until the build has ended; false when it runs past
    // `ms` (a hung script, never a slow one: the limit is far above any build here).
    bool finish(DWORD ms = 120000) {
        for (DWORD t0 = GetTickCount(); g_busy; Sleep(50)) {
            build_tick();
            if (g_busy && GetTickCount() - t0 > ms) return false;
        }
        return true;
    }

    std::wstring status() { return g_status; }
    // Why a build did not start: its status, and what the child wrote before it died
    // (a Wine child that fails to start says why on its standard error, build.log).
    std::string why_not_started() { return utf8(status()) + "\nbuild.log: " + get("build.log"); }
    std::wstring label() { return trw(g_bmsg); }
};

// Launcher texts at the end of a build.
inline const wchar_t *const READY = L"Game ready! Click PLAY.";
inline const wchar_t *const FAILED =
    L"The build failed. Open build.log (in the game folder) to see why, then try SELECT FILES "
    L"again.";
inline const wchar_t *const NO_TOOLS =
    L"Could not download the compiler/Python. Check your internet connection and try SELECT "
    L"FILES again (details in build.log).";
inline const wchar_t *const NO_START =
    L"Could not start the build (launcher\\run.bat is missing next to Quorvantel2.exe).";
inline const wchar_t *const NO_LOG =
    L"Could not start the build: build.log cannot be created next to Quorvantel2.exe "
    L"(read-only folder, or a path too long?). Move the game to a folder you can write to.";

} // namespace bp
