#include "shell/win/input.h"

#include "build_play/win/build.h"
#include "core/win/u8w.h"
#include "disc_import/win/found.h"
#include "disc_import/win/select.h"
#include "presentation/win/gfx.h"
#include "presentation/win/plates.h"
#include "shell/ini.h"
#include "shell/win/access.h"
#include "shell/win/details.h"
#include "shell/win/pad.h"
#include "shell/win/startup.h"
#include "lang/lang.h"

LRESULT on_setcursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // The message carries no position; the cursor's own is the one that counts.
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    if (LOWORD(lParam) == HTCLIENT && !g_busy &&
        (over(pt.x, pt.y, R_SEL) || (g_ready && over(pt.x, pt.y, R_PLAY)) ||
         (found_visible() && over(pt.x, pt.y, R_OFFER)) || over(pt.x, pt.y, R_LANG))) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return 1;
    }
    return DefWindowProcW(hwnd, WM_SETCURSOR, wParam, lParam);
}

namespace {

// The arrow keys and what they ask for.
struct nav_key {
    WPARAM key;
    focus_cmd cmd;
};
const nav_key NAV_KEYS[] = {
    {VK_UP, CMD_UP}, {VK_DOWN, CMD_DOWN}, {VK_LEFT, CMD_LEFT}, {VK_RIGHT, CMD_RIGHT}};

} // namespace

void on_key(HWND hwnd, WPARAM key, LPARAM lParam) {
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool repeat = (lParam & (1L << 30)) != 0; // the key was already down
    if (key == VK_RETURN) {
        if (g_ready && !g_busy)
            do_play();
        else if (!repeat)
            on_command(hwnd, CMD_ENTER);
    } else if (key == VK_ESCAPE) {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    } else if (key == 'C' && ctrl) {
        copy_details();
    } else if (key == 'O' && ctrl) {
        if (!repeat) on_command(hwnd, CMD_OPEN);
    } else if (key == 'L' && !ctrl) {
        if (g_bfail && !g_busy) open_log();
    } else if (key == 'R' && !ctrl) {
        if (g_bfail && !g_busy) retry_build();
    } else if (key == VK_TAB) {
        on_command(hwnd, shift ? CMD_PREV : CMD_NEXT);
    } else if (key == VK_SPACE) {
        if (!repeat) on_command(hwnd, CMD_PRESS);
    } else {
        for (const nav_key &k : NAV_KEYS)
            if (key == k.key) on_command(hwnd, k.cmd);
    }
}

void on_command(HWND hwnd, focus_cmd c) {
    ui_sync(hwnd);
    int was = g_focus.el;
    switch (focus_do(&g_focus, c)) {
    case ACT_MOVED:
        InvalidateRect(hwnd, nullptr, FALSE);
        if (g_focus.el == FOCUS_FOUND && g_focus.offer != found_index()) {
            found_show(g_focus.offer);
            acc_found_event(hwnd);
        }
        if (g_focus.el != was) acc_focus_event(hwnd);
        break;
    case ACT_PLAY:
        do_play();
        break;
    case ACT_SELECT:
        select_files();
        break;
    case ACT_CLOSE:
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        break;
    case ACT_FOUND:
        found_show(g_focus.offer);
        use_found();
        break;
    case ACT_LANG:
        step_lang(hwnd);
        break;
    case ACT_NONE:
        break;
    }
}

void step_lang(HWND hwnd) {
    // Never during a job: the worker reads the language it started with.
    if (g_busy) return;
    g_lang = lang_next(g_lang);
    g_lang_chosen = true;
    save_lang();
    startup_fonts();
    // The plates carry their word in the language too; should even English's be gone since
    // the start, the ones shown stay.
    plates_load(g_lang);
    status_relang();
    acc_lang_event(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void on_press(HWND hwnd, int el) {
    // A dialog of the launcher's own is open, whose message loop dispatched this.
    if (!IsWindowEnabled(hwnd)) return;
    ui_sync(hwnd);
    if (el == FOCUS_PLAY && g_focus.avail.play)
        do_play();
    else if (el == FOCUS_SEL && g_focus.avail.sel)
        select_files();
    else if (el == FOCUS_FOUND && g_focus.avail.offers > 0)
        use_found();
    else if (el == FOCUS_LANG && g_focus.avail.lang)
        step_lang(hwnd);
}

void ui_sync(HWND hwnd) {
    focus_avail was = g_focus.avail;
    int el = g_focus.el;
    int shown = found_index();
    focus_avail now = focus_avail_of(g_ready, g_busy, found_count());
    if (focus_update(&g_focus, now) && g_focus.cues) InvalidateRect(hwnd, nullptr, FALSE);
    // The offer shown is the one the focus chose (the first of new offers).
    if (now.offers > 0) found_show(g_focus.el == FOCUS_FOUND ? g_focus.offer : 0);
    if (was.play != now.play || was.sel != now.sel) acc_state_event(hwnd);
    if ((was.offers > 0) != (now.offers > 0))
        acc_found_shown(hwnd, now.offers > 0);
    else if (now.offers > 0 && (was.offers != now.offers || found_index() != shown))
        acc_found_event(hwnd);
    if (g_focus.el != el) acc_focus_event(hwnd);
    acc_status_event(hwnd);
}

void ui_start(HWND hwnd) {
    // Where the player has asked Windows to show the cues always, the ring shows from the
    // start; otherwise from the first key or pad press, as in the system's own dialogs.
    BOOL cues = FALSE;
    if (SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0)) g_focus.cues = cues != FALSE;
    pad_start(hwnd);
    ui_sync(hwnd);
}

void on_uistate(HWND hwnd, WPARAM wParam) {
    if (LOWORD(wParam) == UIS_CLEAR && (HIWORD(wParam) & UISF_HIDEFOCUS) && !g_focus.cues) {
        g_focus.cues = true;
        InvalidateRect(hwnd, nullptr, FALSE);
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
    else if (over(x, y, R_LANG))
        step_lang(g_hw);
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
    // msg, and with it its every language, was written before the failed stage that was
    // acquired above.
    end_job_said(&g_core.said, 1, false);
    // The job withdrew launcher.ini's record before it wrote; the player's language, which
    // went with it, is written back.
    save_lang();
    g_hint = HINT_COPY;
}

void on_close(HWND hwnd) {
    if (g_busy) {
        g_core.cancel.store(1, std::memory_order_relaxed);
        bool ended = !g_th || WaitForSingleObject(g_th, CLOSE_WAIT_MS) == WAIT_OBJECT_0;
        if (g_bp) stop_build();
        // A stopped extraction has withdrawn launcher.ini's record, and the language with
        // it (only once its worker has ended, never beside it).
        if (g_phase == PHASE_EXTRACT && ended) save_lang();
    }
    DestroyWindow(hwnd);
}
