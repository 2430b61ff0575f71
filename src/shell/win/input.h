// The window's handling of the cursor, keys, clicks, the extraction's timer ticks and
// closing. Window thread only.
#pragma once
#include <windows.h>

#include "shell/focus.h"

// WM_SETCURSOR: the hand over an active button in the client area (result 1), else the
// default handling's result.
LRESULT on_setcursor(HWND hwnd, WPARAM wParam, LPARAM lParam);
// WM_KEYDOWN: Enter plays when ready and otherwise presses the focused button; Escape
// posts WM_CLOSE; Tab, Shift+Tab and the arrows move the focus, Space presses the focused
// button, Ctrl+O is SELECT FILES; Ctrl+C copies the details; after a failed build, L opens
// build.log and R builds again. A held key's repeats press nothing.
void on_key(HWND hwnd, WPARAM key, LPARAM lParam);
// A command of a key or the pad, applied to the focus (shell/focus.h) and carried out.
void on_command(HWND hwnd, focus_cmd c);
// WM_QV2_PRESS: presses `el` as a click would, when it can be pressed now.
void on_press(HWND hwnd, int el);
// After anything that may change the launcher's state: the focus follows what can be
// pressed now (repainting when its ring moves) and screen readers are told what changed.
void ui_sync(HWND hwnd);
// Once the window shows its first state: the keyboard cues as the system is set to show
// them, the pad, and the first focus.
void ui_start(HWND hwnd);
// WM_UPDATEUISTATE: the system asks for the keyboard cues to show.
void on_uistate(HWND hwnd, WPARAM wParam);
// The language control pressed: the next language, the whole window in it at once (texts,
// fonts, the screen reader's names), saved in launcher.ini; nothing while a job runs.
void step_lang(HWND hwnd);
// WM_LBUTTONDOWN: SELECT FILES, PLAY, the found dump's offer or the language control,
// never while a job runs.
void on_click(HWND hwnd, LPARAM lParam);
// One timer tick of an extraction: turns the worker's end into the build or a failure.
void ext_tick();
// WM_CLOSE: stops a running job, then destroys the window.
void on_close(HWND hwnd);
