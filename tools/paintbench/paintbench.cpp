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
#include "shell/win/startup.h"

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
    startup_dpi();
    if (startup_folder() != 0) return 1;
    if (argc > 1) {
        // Cut, the folder would be another one (its images, or none).
        if (snprintf(g_exedir, sizeof g_exedir, "%s/", argv[1]) >= (int)sizeof g_exedir) {
            fprintf(stderr, "paintbench: the folder's path is too long (over %d bytes)\n",
                    (int)sizeof g_exedir - 2);
            return 1;
        }
        for (char *p = g_exedir; *p; p++)
            if (*p == '\\') *p = '/';
    }
    int n = argc > 2 ? atoi(argv[2]) : 300;
    if (n < 1) n = 1;
    if (!startup_images()) {
        fprintf(stderr, "paintbench: no images in %slauncher/assets\n", g_exedir);
        return 1;
    }
    RECT wa = startup_work_area();
    startup_scale(wa);
    g_hw = startup_window(L"Quorvantel 2 paint benchmark", wa);
    if (!g_hw) return 1;
    ShowWindow(g_hw, SW_SHOW);

    // An extraction half done: title, bar with both bands and stripes, detail line.
    g_busy = true;
    g_phase = PHASE_EXTRACT;
    g_core.total.store(INT64_C(1200) << 20);
    g_core.done.store(INT64_C(600) << 20);
    core_set_cur(&g_core, "DATA/STAGE07/TEXTURES.BIN");
    g_core.stage.store(STAGE_COPY);
    run("extraction at 50%", n);

    // Waiting for a disc: the wrapped status text in the large font.
    g_busy = false;
    g_phase = PHASE_NONE;
    set_status("Click SELECT FILES and choose the .gdi (or track03.bin) of your Quorvantel 2 "
               "disc. PLAY unlocks after the extraction.",
               0);
    run("status text", n);

    DestroyWindow(g_hw);
    return 0;
}
