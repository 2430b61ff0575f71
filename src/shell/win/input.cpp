#include "shell/win/input.h"

#include "build_play/win/build.h"
#include "core/win/u8w.h"
#include "disc_import/win/found.h"
#include "disc_import/win/select.h"
#include "presentation/win/gfx.h"
#include "shell/ini.h"
#include "shell/win/details.h"

LRESULT on_setcursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // The message carries no position; the cursor's own is the one that counts.
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    if (LOWORD(lParam) == HTCLIENT && !g_busy &&
        (over(pt.x, pt.y, R_SEL) || (g_ready && over(pt.x, pt.y, R_PLAY)) ||
         (found_visible() && over(pt.x, pt.y, R_OFFER)))) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return 1;
    }
    return DefWindowProcW(hwnd, WM_SETCURSOR, wParam, lParam);
}

void on_key(HWND hwnd, WPARAM key) {
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (key == VK_RETURN) {
        if (g_ready && !g_busy) do_play();
    } else if (key == VK_ESCAPE) {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    } else if (key == 'C' && ctrl) {
        copy_details();
    } else if (key == 'L' && !ctrl) {
        if (g_bfail && !g_busy) open_log();
    } else if (key == 'R' && !ctrl) {
        if (g_bfail && !g_busy) retry_build();
    }
}

void on_click(HWND, LPARAM lParam) {
    if (g_busy) return;
    int x = (short)LOWORD(lParam);
    int y = (short)HIWORD(lParam);
    if (over(x, y, R_SEL))
        select_files();
    else if (g_ready && over(x, y, R_PLAY))
        do_play();
    else if (found_visible() && over(x, y, R_OFFER))
        use_found();
}

void ext_tick() {
    int st = g_core.stage.load(std::memory_order_acquire);
    if (st != STAGE_DONE && st != STAGE_FAILED) return;
    // The worker reports its end before it removes the unpacked dump (g_core.tmp): until
    // its thread has ended, the job goes on, so no next job can start beside it and write
    // where it deletes. Later ticks look again; the window stays responsive meanwhile.
    if (g_th) {
        if (WaitForSingleObject(g_th, 0) == WAIT_TIMEOUT) return;
        CloseHandle(g_th);
        g_th = nullptr;
    }
    st = g_core.stage.load(std::memory_order_acquire);
    if (st == STAGE_DONE) {
        save_ini();
        start_build();
        return;
    }
    // msg was written before the failed stage that was acquired above.
    end_job(u8w(g_core.msg), 1, false);
    g_hint = HINT_COPY;
}

void on_close(HWND hwnd) {
    if (g_busy) {
        g_core.cancel.store(1, std::memory_order_relaxed);
        if (g_th) WaitForSingleObject(g_th, CLOSE_WAIT_MS);
        if (g_bp) stop_build();
    }
    DestroyWindow(hwnd);
}
