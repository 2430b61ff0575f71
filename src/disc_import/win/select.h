// The ways a dump reaches the launcher: the SELECT FILES dialog, a file dropped on the
// window, a file given on the command line (dropped on the exe's icon); and the
// extraction worker's thread entry.
#pragma once
#include <windows.h>
#include <shellapi.h>

// Shows the file-open dialog (in the folder of the last chosen dump while it exists) and
// takes the file chosen. Window thread only.
void select_files();
// Takes the dump at `file` (UTF-16) the way a file chosen in the dialog is taken: resolves
// a .gdi, applies the track03.bin name rule and starts the worker with the 40 ms timer, or
// shows why not. Window thread only, with no job running.
// `from` says how the file came, for the refusal of a name the launcher cannot use.
enum dump_from { FROM_DIALOG, FROM_DROP, FROM_FOUND, FROM_ARGS };
void take_dump(const wchar_t *file, dump_from from);
// WM_DROPFILES: while no job runs, the first dropped file that is a dump form (else the
// first file) is taken; during a job the drop is ignored. Releases the drop.
void on_drop(HDROP drop);
// The worker thread: runs the whole extraction job, reporting through g_core.
DWORD WINAPI worker(LPVOID);
