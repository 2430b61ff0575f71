/*
 * Brings the launcher up in steps that hand their results on through globals, so their order
 * matters. The folder step fills g_exedir, where the language step finds launcher.ini; the
 * language then picks the plates to load, and scaling needs those images and sets the client size
 * the window is made with. Failures come back as return values, and the caller tells the player.
 */
#include "shell/win/startup.h"

#include <cstring>

#include "core/win/u8w.h"
#include "lang/lang.h"
#include "shell/ini.h"

#include <cstdio>
#include "presentation/layout.h"
#include "presentation/win/gfx.h"
#include "presentation/win/plates.h"
#include "shell/win/launcher.h"

// No sizing border or maximize box: the images are scaled once, for one client size.
static const DWORD STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

void startup_dpi() {
    // Older systems simply lack the call.
    HMODULE user = GetModuleHandleW(L"user32.dll");
    if (!user) return;
    typedef BOOL(WINAPI * dpi_fn)();
    dpi_fn f = (dpi_fn)(void *)GetProcAddress(user, "SetProcessDPIAware");
    if (f) f();
}

int startup_folder() {
    wchar_t exe[LC_DIR_CAP];
    DWORD n = GetModuleFileNameW(nullptr, exe, LC_DIR_CAP);
    // A path that was cut returns the whole buffer size, so only a smaller, nonzero count means a
    // complete one.
    bool whole = n > 0 && n < (DWORD)LC_DIR_CAP;
    if (!whole) n = LC_DIR_CAP - 1;
    exe[n] = 0;
    wchar_t *cut = wcsrchr(exe, L'\\');
    if (cut) cut[1] = 0;
    SetCurrentDirectoryW(exe);
    char dir[LC_DIR_CAP] = {};
    if (!whole) return -1;
    int r = u8_strict(exe, dir, LC_DIR_CAP);
    if (r != U8_OK) return r == U8_ODD ? -2 : -1;
    dir[LC_DIR_CAP - 1] = 0;
    for (char *p = dir; *p; p++)
        if (*p == '\\') *p = '/';
    // Reached only after every check, so a failed call leaves g_exedir as it was.
    memcpy(g_exedir, dir, sizeof g_exedir);
    return 0;
}

int startup_images() {
    return load_raw("bg.raw", g_bg) && plates_load(g_lang) >= 0;
}

RECT startup_work_area() {
    RECT wa = {0, 0, DESIGN_W, DESIGN_H};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    return wa;
}

void startup_scale(const RECT &work) {
    lay_fit s = lay_scale(work.right - work.left, work.bottom - work.top);
    // Set before the calls below, since startup_fonts takes its heights from g_sc.
    g_sc = s.sc;
    g_cw = s.cw;
    g_ch = s.ch;
    scale_img(g_bg, s_bg, g_cw, g_ch);
    plates_scale();
    startup_fonts();
}

void startup_lang() {
    char saved[LANG_TAG_MAX + 2];
    char ini[LC_FMT_CAP];
    snprintf(ini, sizeof ini, "%slauncher.ini", g_exedir);
    ini_load_lang(ini, saved, sizeof saved);
    int chosen = lang_saved(saved);
    g_lang_chosen = chosen >= 0;
    // With no valid saved choice, g_lang keeps the value the caller gave it.
    if (g_lang_chosen) g_lang = chosen;
}

HWND startup_window(const wchar_t *title, const RECT &work) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    HICON icon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    WNDCLASSW wc = {};
    wc.lpfnWndProc = wp;
    wc.hInstance = inst;
    wc.hIcon = icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"QV2Launcher";
    RegisterClassW(&wc);

    RECT r = {0, 0, g_cw, g_ch};
    // Grows the client size by the frame, moving left and top below zero: a client 800 wide with
    // 3-pixel borders gives -3 to 803, so ww is 806.
    AdjustWindowRect(&r, STYLE, FALSE);
    int ww = r.right - r.left, wh = r.bottom - r.top, x, y;
    lay_winpos(work.left, work.top, work.right - work.left, work.bottom - work.top, ww, wh, &x, &y);
    return CreateWindowExW(0, L"QV2Launcher", title, STYLE, x, y, ww, wh, nullptr, nullptr, inst,
                           nullptr);
}
