// The window procedure: which handler each message goes to, and when it is repainted.
#include "build_play/win/build.h"
#include "disc_import/win/found.h"
#include "disc_import/win/select.h"
#include "presentation/win/gfx.h"
#include "shell/win/access.h"
#include "shell/win/input.h"
#include "shell/win/pad.h"

LRESULT CALLBACK wp(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_CLOSE:
        on_close(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1; // painting covers the whole client area
    case WM_SETCURSOR:
        return on_setcursor(hwnd, wParam, lParam);
    case WM_KEYDOWN:
        on_key(hwnd, wParam, lParam);
        if (IsWindow(hwnd)) ui_sync(hwnd); // PLAY destroys the window
        return 0;
    case WM_TIMER:
        if (wParam == PAGE_TIMER) {
            // The painting shows part g_spage % parts.
            g_spage = (g_spage + 1) % 720720;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        if (wParam == FOCUS_TIMER) {
            KillTimer(hwnd, FOCUS_TIMER);
            acc_focus_event(hwnd);
            return 0;
        }
        if (wParam == PAD_TIMER) {
            // Most ticks read a pad that gives nothing, and change nothing.
            if (pad_tick(hwnd) && IsWindow(hwnd)) ui_sync(hwnd);
            return 0;
        }
        // A tick queued just before its timer was stopped only repaints.
        if (g_busy && g_phase == PHASE_EXTRACT)
            ext_tick();
        else if (g_busy && g_phase == PHASE_BUILD)
            build_tick();
        ui_sync(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        on_click(hwnd, lParam);
        if (IsWindow(hwnd)) ui_sync(hwnd);
        return 0;
    case WM_DROPFILES:
        on_drop((HDROP)wParam);
        ui_sync(hwnd);
        return 0;
    case WM_QV2_PRESS:
        on_press(hwnd, (int)wParam);
        if (IsWindow(hwnd)) ui_sync(hwnd);
        return 0;
    case WM_GETOBJECT:
        return acc_object(hwnd, wParam, lParam);
    case WM_SETFOCUS:
        PostMessageW(hwnd, WM_QV2_FOCUSED, 0, 0);
        SetTimer(hwnd, FOCUS_TIMER, FOCUS_AGAIN_MS, nullptr);
        InvalidateRect(hwnd, nullptr, FALSE); // the ring shows only with the focus
        break; // the default handling (the input method's context) as before
    case WM_QV2_FOCUSED:
        acc_focus_event(hwnd);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) pad_front(hwnd);
        break; // the default handling gives the window the keyboard focus
    case WM_UPDATEUISTATE:
        on_uistate(hwnd, wParam);
        break;
    case WM_LOOK:
        found_start();
        return 0;
    case WM_FOUND:
        on_found(wParam, lParam);
        ui_sync(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
