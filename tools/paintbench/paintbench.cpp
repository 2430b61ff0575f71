// Times one full paint of the launcher's window (the off-screen composition and the copy
// to the window) in the states that draw the most: an extraction half done and a wrapped
// status text. Prints the median, the fastest and the slowest of N paints.
//   paintbench [LAUNCHER_FOLDER] [N]   (the folder holds launcher/assets; default: the
//                                       program's own folder; N defaults to 300)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "presentation/layout.h"
#include "presentation/win/gfx.h"
#include "shell/win/launcher.h"

static double ms(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
    return (double)(b.QuadPart - a.QuadPart) * 1000.0 / (double)f.QuadPart;
}

static void run(const char *what, int n) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    std::vector<double> t;
    for (int i = 0; i < n; i++) {
        QueryPerformanceCounter(&a);
        InvalidateRect(g_hw, nullptr, FALSE);
        UpdateWindow(g_hw); // sends WM_PAINT straight to the window procedure
        GdiFlush();
        QueryPerformanceCounter(&b);
        t.push_back(ms(a, b, f));
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    std::sort(t.begin(), t.end());
    printf("%-28s %4d paints of %dx%d: median %.3f ms, min %.3f ms, max %.3f ms\n", what, n, g_cw,
           g_ch, t[t.size() / 2], t.front(), t.back());
}

int main(int argc, char **argv) {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    if (user) {
        typedef BOOL(WINAPI * dpi_fn)();
        dpi_fn f = (dpi_fn)(void *)GetProcAddress(user, "SetProcessDPIAware");
        if (f) f();
    }
    if (argc > 1) {
        snprintf(g_exedir, sizeof g_exedir, "%s/", argv[1]);
    } else {
        wchar_t exe[1100];
        GetModuleFileNameW(nullptr, exe, 1100);
        wchar_t *cut = wcsrchr(exe, L'\\');
        if (cut) cut[1] = 0;
        WideCharToMultiByte(CP_UTF8, 0, exe, -1, g_exedir, 1100, nullptr, nullptr);
    }
    for (char *p = g_exedir; *p; p++)
        if (*p == '\\') *p = '/';
    int n = argc > 2 ? atoi(argv[2]) : 300;
    if (n < 1) n = 1;

    if (!load_raw("bg.raw", g_bg) || !load_raw("play.raw", g_play) ||
        !load_raw("play_off.raw", g_off) || !load_raw("select.raw", g_sel)) {
        fprintf(stderr, "paintbench: no images in %slauncher/assets\n", g_exedir);
        return 1;
    }
    RECT wa = {0, 0, 1372, 784};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    lc_scale s = lay_scale(wa.right - wa.left, wa.bottom - wa.top);
    g_sc = s.sc;
    g_cw = s.cw;
    g_ch = s.ch;
    scale_img(g_bg, s_bg, g_cw, g_ch);
    scale_img(g_play, s_play, lay_p(g_sc, g_play.w), lay_p(g_sc, g_play.h));
    scale_img(g_off, s_off, lay_p(g_sc, g_off.w), lay_p(g_sc, g_off.h));
    scale_img(g_sel, s_sel, lay_p(g_sc, g_sel.w), lay_p(g_sc, g_sel.h));
    g_f1 = CreateFontW(lay_font1(g_sc), 0, 0, 0, 900, TRUE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0,
                       L"Arial Black");
    g_f2 = CreateFontW(lay_font2(g_sc), 0, 0, 0, 700, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, L"Arial");

    WNDCLASSW wc = {};
    wc.lpfnWndProc = wp;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"QV2Launcher";
    RegisterClassW(&wc);
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT r = {0, 0, g_cw, g_ch};
    AdjustWindowRect(&r, style, FALSE);
    g_hw = CreateWindowExW(0, L"QV2Launcher", L"Quorvantel 2 paint benchmark", style, 0, 0,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance,
                           nullptr);
    if (!g_hw) return 1;
    ShowWindow(g_hw, SW_SHOW);

    // An extraction half done: title, bar with both bands and stripes, detail line.
    g_busy = true;
    g_phase = 1;
    g_core.total.store(INT64_C(1200) << 20);
    g_core.done.store(INT64_C(600) << 20);
    core_set_cur(&g_core, "DATA/STAGE07/TEXTURES.BIN");
    g_core.stage.store(2);
    run("extraction at 50%", n);

    // Waiting for a disc: the wrapped status text in the large font.
    g_busy = false;
    g_phase = 0;
    set_status(L"Click SELECT FILES and choose the .gdi (or track03.bin) of your Quorvantel 2 "
               L"disc. PLAY unlocks after the extraction.",
               0);
    run("status text", n);

    DestroyWindow(g_hw);
    return 0;
}
