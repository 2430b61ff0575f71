// The facts of the report that only Windows can tell (versions, free space), the clipboard,
// Notepad, and the build tried again.
#include "shell/win/details.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "build_play/build_check.h"
#include "build_play/win/build.h"
#include "core/lc_file.h"
#include "core/win/u8w.h"
#include "disc_import/sysarea.h"
#include "launcher_version.h"
#include "presentation/layout.h"
#include "release.h"
#include "shell/ini.h"
#include "lang/lang.h"
#include "shell/report.h"
#include "shell/win/launcher.h"

namespace {

const char *const NO_NOTEPAD =
    N_("Could not start Notepad to show build.log (it is in the game folder). Press R to build "
       "again.");
const char *const NOT_USABLE =
    N_("The extracted disc can no longer be used (launcher.ini or the disc folder has changed). "
       "Click SELECT FILES to extract it again.");

// `w` as UTF-8 into `out` (`cap` bytes); empty when it does not fit.
void to_u8(const wchar_t *w, char *out, int cap) {
    if (WideCharToMultiByte(CP_UTF8, 0, w, -1, out, cap, nullptr, nullptr) == 0) out[0] = 0;
}

// "major.minor.build" as the system itself says (RtlGetVersion: GetVersionEx answers what
// a program's manifest claims), with its service pack when there is one.
void windows_version(char *out, int cap) {
    out[0] = 0;
    HMODULE nt = GetModuleHandleW(L"ntdll.dll");
    if (!nt) return;
    typedef LONG(WINAPI * rtl_fn)(OSVERSIONINFOW *);
    rtl_fn f = (rtl_fn)(void *)GetProcAddress(nt, "RtlGetVersion");
    OSVERSIONINFOW v = {};
    v.dwOSVersionInfoSize = sizeof v;
    if (!f || f(&v) != 0) return;
    char sp[128] = "";
    if (v.szCSDVersion[0]) {
        sp[0] = ' ';
        to_u8(v.szCSDVersion, sp + 1, sizeof sp - 1);
    }
    snprintf(out, (size_t)cap, "%lu.%lu.%lu%s", v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber,
             sp);
}

// Wine's version where ntdll has wine_get_version; null on Windows itself.
const char *wine_version() {
    HMODULE nt = GetModuleHandleW(L"ntdll.dll");
    if (!nt) return nullptr;
    typedef const char *(CDECL * wine_fn)();
    wine_fn f = (wine_fn)(void *)GetProcAddress(nt, "wine_get_version");
    const char *v = f ? f() : nullptr;
    return v ? v : (f ? "" : nullptr);
}

int64_t free_mb() {
    wchar_t dir[LC_FMT_CAP];
    win_path(g_exedir, dir);
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExW(dir, &avail, nullptr, nullptr)) return -1;
    return (int64_t)(avail.QuadPart >> 20);
}

// What the system area of the extracted disc/IP.BIN says; empty when it cannot be read or
// says nothing in text.
void ip_about(char *out, int cap) {
    out[0] = 0;
    char path[LC_FMT_CAP];
    snprintf(path, sizeof path, "%sdisc/IP.BIN", g_exedir);
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return;
    unsigned char head[SA_HEAD_LEN];
    size_t n = fread(head, 1, sizeof head, fp);
    fclose(fp);
    if (n == sizeof head) sa_about(head, out, cap);
}

// The end of build.log: at most REPORT_LOG_READ bytes into `buf`; `cut` is 1 when the file
// holds more before them. -1 when it cannot be read.
int log_end(char *buf, int *cut) {
    char path[LC_FMT_CAP];
    snprintf(path, sizeof path, "%sbuild.log", g_exedir);
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return -1;
    int64_t size = lc_path_size(path);
    *cut = size > REPORT_LOG_READ;
    if (*cut && fseeko64(fp, size - REPORT_LOG_READ, SEEK_SET) != 0) {
        fclose(fp);
        return -1;
    }
    int n = (int)fread(buf, 1, REPORT_LOG_READ, fp);
    fclose(fp);
    return n;
}

} // namespace

int job_pct() {
    if (g_phase == PHASE_BUILD) return g_bpct;
    return lay_pct(g_core.done.load(std::memory_order_relaxed),
                   g_core.total.load(std::memory_order_relaxed));
}

void job_title(wchar_t *out, int cap, int pct) {
    int stage = g_core.stage.load(std::memory_order_acquire);
    lay_title(out, cap, g_phase == PHASE_BUILD ? PHASE_BUILD : PHASE_EXTRACT, stage, trw(g_bmsg),
              pct);
}

void copy_details() {
    static char status[STATUS_CAP * 3], dump[LC_PATH_CAP], about[LC_ABOUT_CAP], game[200];
    static char log[REPORT_LOG_READ], text[REPORT_CAP];
    static wchar_t title[200];
    char windows[200];

    report_facts f = {};
    f.version = QV2_LAUNCHER_VERSION_STR;
    f.game = read_ver("VERSION.txt", game) ? game : nullptr;
    f.state = g_busy ? (g_phase == PHASE_BUILD ? "Building" : "Extracting")
                     : (g_ready ? "Ready" : "Waiting for a disc");
    if (g_busy) {
        job_title(title, 200, job_pct());
        to_u8(title, status, sizeof status);
    } else {
        to_u8(g_status, status, sizeof status);
    }
    f.status = status;
    char lang[80];
    snprintf(lang, sizeof lang, "%s (%s)", lang_tag(g_lang), lang_name(g_lang));
    f.lang = lang;
    lc_cpy(dump, sizeof dump, g_pick[0] ? g_pick : g_track);
    f.dump = dump;
    // The job's findings are the worker's until its thread has ended.
    if (!g_th) {
        f.form = g_core.form;
        f.label = g_core.label;
        f.digest = g_core.digest;
        f.about = g_core.about;
        if (!g_core.about[0]) {
            ip_about(about, sizeof about);
            f.about = about;
            f.about_at = "disc\\IP.BIN";
        }
    }
    f.expected = QV2_RELEASE_SHA1;
    f.free_mb = free_mb();
    windows_version(windows, sizeof windows);
    f.windows = windows;
    f.wine = wine_version();
    int cut = 0, n = g_bfail ? log_end(log, &cut) : -1;
    if (n >= 0) {
        f.log = log;
        f.log_len = n;
        f.log_cut = cut;
    }
    int len = report_text(&f, text, sizeof text);
    if (len < 0) len = (int)strlen(text);

    int wn = MultiByteToWideChar(CP_UTF8, 0, text, len, nullptr, 0);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, ((size_t)wn + 1) * sizeof(wchar_t));
    if (!h) return;
    wchar_t *w = (wchar_t *)GlobalLock(h);
    if (!w) {
        GlobalFree(h);
        return;
    }
    MultiByteToWideChar(CP_UTF8, 0, text, len, w, wn);
    w[wn] = 0;
    GlobalUnlock(h);
    // Another program may hold the clipboard open for a moment (a clipboard manager, or
    // Wine's bridge to the X selection while it copies): try again a few times before the
    // press is given up, rather than lose it at the first refusal.
    bool opened = false;
    for (int i = 0; i < 20 && !(opened = OpenClipboard(g_hw)); i++) Sleep(25);
    if (!opened) {
        GlobalFree(h);
        return;
    }
    EmptyClipboard();
    // Once set, the clipboard owns the block.
    if (!SetClipboardData(CF_UNICODETEXT, h)) GlobalFree(h);
    CloseClipboard();
}

void open_log() {
    // Notepad by its full path in the system folder: a name alone is searched for in the
    // current folder first, and a verb or a file association may lead to another program.
    wchar_t sys[MAX_PATH], app[MAX_PATH + 16], dir[LC_FMT_CAP];
    static wchar_t cmd[MAX_PATH + LC_FMT_CAP + 32];
    UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    win_path(g_exedir, dir);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    bool ok =
        n > 0 && n < MAX_PATH && swprintf(app, MAX_PATH + 16, L"%ls\\notepad.exe", sys) > 0 &&
        swprintf(cmd, MAX_PATH + LC_FMT_CAP + 32, L"\"%ls\" \"%lsbuild.log\"", app, dir) > 0 &&
        CreateProcessW(app, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    if (!ok) {
        // Still a failed build: R goes on working.
        set_status(NO_NOTEPAD, 1);
        InvalidateRect(g_hw, nullptr, FALSE);
        return;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

void retry_build() {
    if (ini_usable()) {
        start_build();
    } else {
        g_bfail = false;
        g_ready = false;
        set_status(NOT_USABLE, 1);
        g_hint = HINT_COPY;
    }
    InvalidateRect(g_hw, nullptr, FALSE);
}
