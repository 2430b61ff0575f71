// A dump found without the file dialog. While the launcher waits for a disc (at start-up,
// and after a failure), a search (disc_import/find.h) looks on a thread of its own in the
// folders where players keep dumps: the folder of the last chosen dump, the launcher's
// folder, and the user's Downloads, Desktop and Documents. Its result is posted to the
// window, which keeps the dumps found as offers: the status panel shows one at a time
// ("Use <file name> from <folder>", with "1 of 3" when there are several), and taking it goes
// down the road of a file chosen in the dialog (take_dump). The search never touches
// g_core: the extraction worker stays its only writer.
//
// Everything here runs on the window thread, but for the search itself. The offers
// (found.cpp) need only the window's own services; the search and the taking (look.cpp)
// use the shell's and the file dialog's.
#pragma once
#include <windows.h>

#include "disc_import/find.h"

// The search's end, posted to the window: wParam is its number, lParam the search (which
// on_found frees).
inline constexpr UINT WM_FOUND = WM_APP + 1;
// Posted by set_status for a failure text: a search starts (found_start) once the handler
// that set it has settled the launcher's state, if the launcher then waits for a disc.
inline constexpr UINT WM_LOOK = WM_APP + 2;

// Starts a search when the launcher waits for a disc (no job runs and it is not Ready). A
// search still running is told to stop, and its result will be dropped. Offers found before
// a dump was taken since are dropped at once; others stay until the new result comes.
void found_start();
// WM_FOUND: the offers of the latest search, kept while the launcher still waits for a
// disc; the result of an earlier search, or one that comes when a job has started or the
// launcher is Ready, is dropped. Repaints when there is something to show.
void on_found(WPARAM num, LPARAM search);

// The offers, for the painting, the clicks and the keyboard focus.
// How many dumps are offered now: 0 while a job runs or when Ready, and when none was found
// (the waiting text then stands alone).
int found_count();
// Whether the offer shows: found_count() > 0.
bool found_visible();
// Which offer is shown, 0 to found_count() - 1, best first.
int found_index();
// The text of the offer shown: "Use <file name> from <folder>"; empty when none.
const wchar_t *found_text();
// The same with the folder shortened to its first and last parts ("C:\…\Downloads"), for
// a frame too small for the whole: the sentence's words stay whole.
const wchar_t *found_text_short();
// Where it stands among them, "1 of 3"; empty when there is only one.
const wchar_t *found_pos();
// The path of the offer shown (what use_found takes); empty when none.
const wchar_t *found_path();
// Shows offer `i` (0 to found_count() - 1; others are ignored), as the keyboard focus
// chooses it; repaints when that changes what shows.
void found_show(int i);
// The offers become the dumps `hits` (n of them, best first), the first one shown, or none;
// repaints when that changes what shows. on_found gives them; found_drop forgets them.
void found_set(const lc_hit *hits, int n);
void found_drop();
// Takes the offer shown, exactly as if it had been chosen in the dialog; nothing while a job
// runs, when Ready or when there is none.
void use_found();
