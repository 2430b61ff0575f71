// What a player can do after a failure: copy a report of the details (Ctrl+C), and after a
// failed build see build.log (L) and try the build again (R). Window thread only.
#pragma once
#include "lang/say.h"

// The hints that follow a failure text where they fit (g_hint).
inline constexpr const char *HINT_BUILD =
    N_("Press L to open build.log, R to build again, Ctrl+C to copy the details.");
inline constexpr const char *HINT_COPY = N_("Ctrl+C copies the details.");

// Puts the report of the details (shell/report.h) on the clipboard as text, in any state.
void copy_details();
// Opens build.log in the system folder's Notepad.
void open_log();
// Starts the build again on the saved extraction when the start-up's check finds it
// usable; otherwise says so, waiting for a disc.
void retry_build();

// The percentage the running job shows now, and its title (what the panel shows in place of
// a status text) as it reads at `pct`, into `out` of `cap` units.
int job_pct();
void job_title(wchar_t *out, int cap, int pct);
