// The steps that bring up the launcher's window, in their order, shared by Quorvantel2.exe
// and the paint benchmark. Window thread only.
#pragma once
#include <windows.h>

// Declares the process DPI-aware where the system has the call, so that sizes are physical
// pixels from here on.
void startup_dpi();
// Makes the running program's folder the current folder and g_exedir (UTF-8, `/`
// separators, a trailing `/`). 0, -1 when its path does not fit g_exedir (every path
// built on a cut folder would name another), or -2 when it holds a name UTF-8 cannot hold
// (every path built on its replacement would name a twin folder).
int startup_folder();
// Loads the background and the plates of the language shown (g_lang; English's where that
// language's are missing) from g_exedir's launcher/assets. 1 when all four are there.
int startup_images();
// The language shown once launcher.ini (in g_exedir) can be read: the player's choice saved
// there wins over the system's UI languages, which the caller set g_lang to first (so that
// the start-up's earlier message boxes follow them); sets g_lang_chosen.
void startup_lang();
// Makes g_f1, g_f2 and g_f3 for g_lang and g_sc (again after the language changed), keeping the
// old fonts when new ones cannot be made.
void startup_fonts();
// The scale, the client size, the scaled images and the two fonts for the work area.
void startup_scale(const RECT &work);
// Registers the window class "QV2Launcher" with the program's icon and creates the fixed-size
// window titled `title`, placed in the work area by the launcher's rule; null when it
// cannot be created.
HWND startup_window(const wchar_t *title, const RECT &work);
// The work area of the desktop (the design size where the system does not say).
RECT startup_work_area();
