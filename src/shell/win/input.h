// The window's handling of the cursor, keys, clicks, the extraction's timer ticks and
// closing. Window thread only.
#pragma once
#include <windows.h>

// WM_SETCURSOR: the hand over an active button in the client area (result 1), else the
// default handling's result.
LRESULT on_setcursor(HWND hwnd, WPARAM wParam, LPARAM lParam);
// WM_KEYDOWN: Enter plays when ready; Escape posts WM_CLOSE; Ctrl+C copies the details;
// after a failed build, L opens build.log and R builds again.
void on_key(HWND hwnd, WPARAM key);
// WM_LBUTTONDOWN: SELECT FILES, PLAY or the found dump's offer, never while a job runs.
void on_click(HWND hwnd, LPARAM lParam);
// One timer tick of an extraction: turns the worker's end into the build or a failure.
void ext_tick();
// WM_CLOSE: stops a running job, then destroys the window.
void on_close(HWND hwnd);
