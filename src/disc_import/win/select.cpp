#include "disc_import/win/select.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "core/lc_file.h"
#include "core/win/u8w.h"
#include "disc_import/gdi.h"
#include "disc_import/job.h"
#include "shell/win/launcher.h"

DWORD WINAPI worker(LPVOID) {
    lc_job();
    return 0;
}

// Copies `src` into `dst` of `cap` bytes, cut silently.
static void cpy(char *dst, size_t cap, const char *src) {
    size_t n = strlen(src);
    if (n > cap - 1) n = cap - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

static void refuse(const wchar_t *text) {
    set_status(text, 1);
    g_ready = false;
    InvalidateRect(g_hw, nullptr, FALSE);
}

void select_files() {
    wchar_t file[1100] = {};
    OPENFILENAMEW o = {};
    o.lStructSize = sizeof o;
    o.hwndOwner = g_hw;
    // The dialog opens where the last dump was chosen, while that folder is still there.
    wchar_t last[1200];
    char dir[1200];
    track_dir(g_track, dir);
    if (g_track[0] && lc_is_dir(dir)) {
        win_path(dir, last);
        o.lpstrInitialDir = last;
    }
    // The literal's own terminator ends the list with the second zero.
    o.lpstrFilter = L"Quorvantel 2 disc (*.gdi;track03.bin)\0*.gdi;track03.bin\0All files\0*.*\0";
    o.lpstrFile = file;
    o.nMaxFile = 1100;
    o.lpstrTitle = L"Select the .gdi (or track03.bin) of Quorvantel 2";
    o.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&o)) return;
    take_dump(file);
}

void on_drop(HDROP drop) {
    // A path longer than the launcher takes is still read whole, so that its refusal says
    // so instead of naming a cut path.
    static wchar_t take[4096], name[4096];
    static char u8[sizeof name * 3];
    take[0] = 0;
    UINT n = g_busy ? 0 : DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; i++) {
        UINT k = DragQueryFileW(drop, i, name, 4096);
        if (k == 0 || k >= 4095) continue;
        if (!take[0]) wcscpy(take, name);
        if (WideCharToMultiByte(CP_UTF8, 0, name, -1, u8, sizeof u8, nullptr, nullptr) &&
            is_dump_name(u8)) {
            wcscpy(take, name);
            break;
        }
    }
    DragFinish(drop);
    if (take[0]) take_dump(take);
}

void take_dump(const wchar_t *file) {
    char path[1100];
    // A path whose UTF-8 form does not fit would arrive cut and name another file.
    if (WideCharToMultiByte(CP_UTF8, 0, file, -1, path, sizeof path, nullptr, nullptr) == 0) {
        refuse(L"The path of the chosen file is too long (over 1099 bytes as UTF-8).");
        return;
    }
    path[1099] = 0;
    core_clear(&g_core);

    if (is_gdi(path)) {
        const char *err = nullptr;
        if (gdi_resolve(path, g_core.src, &err) != 0) {
            refuse(u8w(err ? err : "Could not open the .gdi file."));
            return;
        }
    } else {
        cpy(g_core.src, sizeof g_core.src, path);
    }
    if (!track_name_ok(g_core.src)) {
        refuse(L"The data track file must be named track03.bin (as listed in the .gdi).");
        return;
    }

    cpy(g_track, sizeof g_track, g_core.src);
    char dir[1200];
    snprintf(dir, sizeof dir, "%sdisc", g_exedir);
    cpy(g_core.dst, sizeof g_core.dst, dir);
    snprintf(dir, sizeof dir, "%sout", g_exedir);
    lc_mkdirs(dir);
    snprintf(dir, sizeof dir, "%sout/disc_filelist.txt", g_exedir);
    cpy(g_core.list, sizeof g_core.list, dir);
    snprintf(dir, sizeof dir, "%slauncher.ini", g_exedir);
    cpy(g_core.ini, sizeof g_core.ini, dir);
    g_ready = false;
    g_busy = true;
    g_phase = 1;
    set_status(L"", 0);
    g_core.stage.store(1, std::memory_order_release);

    g_th = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    if (!g_th) {
        // No worker will ever report an end: back to waiting, with no timer running.
        g_busy = false;
        g_phase = 0;
        g_core.stage.store(0, std::memory_order_relaxed);
        refuse(L"Could not start the extraction (out of memory?).");
        return;
    }
    SetTimer(g_hw, 1, 40, nullptr);
    InvalidateRect(g_hw, nullptr, FALSE);
}
