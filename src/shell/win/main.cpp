// Entry point of Quorvantel2.exe: finds its folder, loads and scales the artwork, makes the
// one fixed-size window, restores the saved state and runs the message loop.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "build_play/build_check.h"
#include "build_play/win/build.h"
#include "disc_import/gdi.h"
#include "disc_import/win/select.h"
#include "presentation/layout.h"
#include "presentation/win/gfx.h"
#include "shell/ini.h"
#include "shell/win/launcher.h"

static const DWORD STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

static HFONT font(int height, int weight, BOOL italic, const wchar_t *face) {
    return CreateFontW(height, 0, 0, 0, weight, italic, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, face);
}

static void scaled(const img &src, img &dst) {
    scale_img(src, dst, (int)(src.w * g_sc + 0.5), (int)(src.h * g_sc + 0.5));
}

// The files named on the command line (Explorer names a file dropped on the exe's icon
// there), made absolute while the current folder is still the one they are relative to.
struct args {
    wchar_t **v = nullptr;
    int n = 0;
};

static args read_args() {
    args a;
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        LocalFree(argv);
        return a;
    }
    a.v = (wchar_t **)calloc((size_t)argc, sizeof(wchar_t *));
    for (int i = 1; a.v && i < argc; i++) {
        DWORD len = GetFullPathNameW(argv[i], 0, nullptr, nullptr);
        wchar_t *full = len ? (wchar_t *)malloc(len * sizeof(wchar_t)) : nullptr;
        if (full && GetFullPathNameW(argv[i], len, full, nullptr) + 1 == len) {
            a.v[a.n++] = full;
        } else {
            free(full);
        }
    }
    LocalFree(argv);
    return a;
}

// Takes the files of the command line as if they had been dropped on the window: the first
// that is a dump form (else the first), unless a job already runs.
static void take_args(const args &a) {
    if (a.n == 0 || g_busy) return;
    static char u8[4096 * 3];
    const wchar_t *take = a.v[0];
    for (int i = 0; i < a.n; i++)
        if (WideCharToMultiByte(CP_UTF8, 0, a.v[i], -1, u8, sizeof u8, nullptr, nullptr) &&
            is_dump_name(u8)) {
            take = a.v[i];
            break;
        }
    take_dump(take);
}

int main() {
    args cmdline = read_args();
    // Sizes are physical pixels from here on; older systems simply lack the call.
    HMODULE user = GetModuleHandleW(L"user32.dll");
    if (user) {
        typedef BOOL(WINAPI * dpi_fn)();
        dpi_fn f = (dpi_fn)(void *)GetProcAddress(user, "SetProcessDPIAware");
        if (f) f();
    }

    wchar_t exe[1100];
    DWORD n = GetModuleFileNameW(nullptr, exe, 1100);
    bool whole = n > 0 && n < 1100;
    if (n >= 1100) n = 1099;
    exe[n] = 0;
    wchar_t *cut = wcsrchr(exe, L'\\');
    if (cut) cut[1] = 0;
    SetCurrentDirectoryW(exe);
    char dir[1100] = {};
    // A folder whose UTF-8 form does not fit would be cut, and every path built on it would
    // name another folder.
    if (!whole || WideCharToMultiByte(CP_UTF8, 0, exe, -1, dir, 1100, nullptr, nullptr) == 0) {
        MessageBoxW(nullptr,
                    L"The path of the launcher's folder is too long (over 1099 bytes as UTF-8). "
                    L"Move the Quorvantel 2 folder to a shorter path, for example "
                    L"C:\\Games\\Quorvantel 2, and start it again.",
                    L"Quorvantel 2", MB_ICONERROR);
        return 1;
    }
    dir[1099] = 0;
    for (char *p = dir; *p; p++)
        if (*p == '\\') *p = '/';
    memcpy(g_exedir, dir, sizeof g_exedir);

    if (!load_raw("bg.raw", g_bg) || !load_raw("play.raw", g_play) ||
        !load_raw("play_off.raw", g_off) || !load_raw("select.raw", g_sel)) {
        MessageBoxW(nullptr,
                    L"Could not find the images in the launcher\\assets\\ folder (bg.raw, "
                    L"play.raw, play_off.raw, select.raw).",
                    L"Quorvantel 2", MB_ICONERROR);
        return 1;
    }

    RECT wa = {0, 0, 1372, 784};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    int W = wa.right - wa.left, H = wa.bottom - wa.top;
    lc_scale s = lay_scale(W, H);
    g_sc = s.sc;
    g_cw = s.cw;
    g_ch = s.ch;

    scale_img(g_bg, s_bg, g_cw, g_ch);
    scaled(g_play, s_play);
    scaled(g_off, s_off);
    scaled(g_sel, s_sel);

    g_f1 = font(lay_font1(g_sc), 900, TRUE, L"Arial Black");
    g_f2 = font(lay_font2(g_sc), 700, FALSE, L"Arial");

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
    AdjustWindowRect(&r, STYLE, FALSE);
    int ww = r.right - r.left, wh = r.bottom - r.top;
    int x, y;
    lay_winpos(wa.left, wa.top, W, H, ww, wh, &x, &y);
    g_hw = CreateWindowExW(0, L"QV2Launcher", L"Quorvantel 2", STYLE, x, y, ww, wh, nullptr,
                           nullptr, inst, nullptr);
    // There is nothing to show without a window.
    if (!g_hw) return 1;
    DragAcceptFiles(g_hw, TRUE);

    HICON ic = LoadIconW(inst, MAKEINTRESOURCEW(1));
    if (ic) {
        SendMessageW(g_hw, WM_SETICON, ICON_SMALL, (LPARAM)ic);
        SendMessageW(g_hw, WM_SETICON, ICON_BIG, (LPARAM)ic);
    }

    if (ini_usable()) {
        if (needs_build()) {
            ShowWindow(g_hw, SW_SHOW);
            UpdateWindow(g_hw);
            start_build();
            InvalidateRect(g_hw, nullptr, FALSE);
        } else {
            g_ready = true;
            set_status(L"Game ready. Click PLAY (or SELECT FILES to choose another disc).", 0);
            ShowWindow(g_hw, SW_SHOW);
            UpdateWindow(g_hw);
        }
    } else {
        set_status(L"Click SELECT FILES and choose the .gdi (or track03.bin) of your Quorvantel 2 "
                   L"disc. PLAY unlocks after the extraction.",
                   0);
        ShowWindow(g_hw, SW_SHOW);
        UpdateWindow(g_hw);
    }

    take_args(cmdline);

    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return g_exit ? 0 : 1;
}
