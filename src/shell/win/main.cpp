// Entry point of Quorvantel2.exe: finds its folder, loads and scales the artwork, makes the
// one fixed-size window, restores the saved state and runs the message loop.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "build_play/build_check.h"
#include "build_play/win/build.h"
#include "core/win/u8w.h"
#include "lang/lang.h"
#include "lang/win/uilang.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/archive/unpack.h"
#include "disc_import/win/found.h"
#include "disc_import/win/select.h"
#include "presentation/layout.h"
#include "presentation/win/gfx.h"
#include "shell/ini.h"
#include "shell/win/access.h"
#include "shell/win/input.h"
#include "shell/win/launcher.h"
#include "shell/win/startup.h"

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
        if (u8_strict(a.v[i], u8, sizeof u8) == U8_OK && is_dump_name(u8)) {
            take = a.v[i];
            break;
        }
    take_dump(take, FROM_ARGS);
}

int main() {
    args cmdline = read_args();
    startup_dpi();
    // Until launcher.ini can be read, the texts follow the system's languages.
    g_lang = lang_system();
    int folder = startup_folder();
    if (folder == -2) {
        MessageBoxW(nullptr,
                    trw("The name of the launcher's folder, or of a folder above it, holds a "
                        "character that is not valid Unicode. Rename that folder and start "
                        "Quorvantel 2 again."),
                    L"Quorvantel 2", MB_ICONERROR);
        return 1;
    }
    if (folder != 0) {
        MessageBoxW(nullptr,
                    trw("The path of the launcher's folder is too long (over 1099 bytes as "
                        "UTF-8). Move the Quorvantel 2 folder to a shorter path, for example "
                        "C:\\Games\\Quorvantel 2, and start it again."),
                    L"Quorvantel 2", MB_ICONERROR);
        return 1;
    }
    startup_lang();
    if (!startup_images()) {
        MessageBoxW(nullptr,
                    trw("Could not find the images in the launcher\\assets\\ folder (bg.raw, "
                        "play.raw, play_off.raw, select.raw)."),
                    L"Quorvantel 2", MB_ICONERROR);
        return 1;
    }
    // A dump unpacked by a job that could not finish (the launcher was ended) goes now.
    char leftover[LC_FMT_CAP];
    snprintf(leftover, sizeof leftover, "%s%s", g_exedir, UNPACK_DIR);
    lc_rmtree(leftover);

    acc_init();
    RECT wa = startup_work_area();
    startup_scale(wa);
    g_hw = startup_window(L"Quorvantel 2", wa);
    // There is nothing to show without a window.
    if (!g_hw) return 1;
    DragAcceptFiles(g_hw, TRUE);

    HINSTANCE inst = GetModuleHandleW(nullptr);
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
            set_status(N_("Game ready. Click PLAY (or SELECT FILES to choose another disc)."), 0);
            ShowWindow(g_hw, SW_SHOW);
            UpdateWindow(g_hw);
        }
    } else {
        set_status(N_("Click SELECT FILES and choose the .gdi (or track03.bin) of your "
                      "Quorvantel 2 disc. PLAY unlocks after the extraction."),
                   0);
        ShowWindow(g_hw, SW_SHOW);
        UpdateWindow(g_hw);
        found_start();
    }

    ui_start(g_hw);
    take_args(cmdline);
    ui_sync(g_hw);

    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return g_exit ? 0 : 1;
}
