// The window procedure: which handler each message goes to, and when it is repainted.
#include "build_play/win/build.h"
#include "disc_import/win/found.h"
#include "disc_import/win/select.h"
#include "presentation/win/gfx.h"
#include "shell/win/input.h"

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
        on_key(hwnd, wParam);
        return 0;
    case WM_TIMER:
        if (wParam == PAGE_TIMER) {
            g_spage ^= 1;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        // A tick queued just before its timer was stopped only repaints.
        if (g_busy && g_phase == PHASE_EXTRACT)
            ext_tick();
        else if (g_busy && g_phase == PHASE_BUILD)
            build_tick();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        on_click(hwnd, lParam);
        return 0;
    case WM_DROPFILES:
        on_drop((HDROP)wParam);
        return 0;
    case WM_LOOK:
        found_start();
        return 0;
    case WM_FOUND:
        on_found(wParam, lParam);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
