// What a screen reader finds in the painted window: an MSAA IAccessible of the window's own
// (Windows bridges it to UI Automation for Narrator and NVDA) with the two buttons, the
// status panel and, while a dump found without the dialog is offered, that offer as a
// third button; and the events that tell the reader of changes. Window thread only.
#pragma once
#include <windows.h>

// Makes the window thread a single-threaded COM apartment, in which the accessible object
// is marshalled to the readers that ask for it.
void acc_init();
// WM_GETOBJECT: the accessible object for OBJID_CLIENT, the default handling otherwise.
LRESULT acc_object(HWND hwnd, WPARAM wParam, LPARAM lParam);
// Tells the readers that the focus is now on g_focus's element (while the window has the
// keyboard focus).
void acc_focus_event(HWND hwnd);
// Tells the readers that the buttons' states (available or not) changed.
void acc_state_event(HWND hwnd);
// Tells the readers that the offer of a found dump appeared (`shown`) or went away.
void acc_found_shown(HWND hwnd, bool shown);
// Tells the readers that the offer names another dump, or its place among more or fewer.
void acc_found_event(HWND hwnd);
// Tells the readers that the status panel says something new, when it does (a running
// percentage only at each new ten: shell/announce.h).
void acc_status_event(HWND hwnd);
// The language changed: every child's name (and the language control's value) changed.
void acc_lang_event(HWND hwnd);
