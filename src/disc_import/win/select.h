// The SELECT FILES flow and the extraction worker's thread entry.
#pragma once
#include <windows.h>

// Shows the file-open dialog, resolves a .gdi, applies the track03.bin name rule and starts
// the worker with the 40 ms timer, or shows why not. Window thread only.
void select_files();
// The worker thread: runs the whole extraction job, reporting through g_core.
DWORD WINAPI worker(LPVOID);
