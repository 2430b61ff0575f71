// The extraction job: verifies the data track named by g_core.src, then copies IP.BIN and
// every disc file into g_core.dst and writes the listing g_core.list. Progress, the end
// and every failure are reported through g_core (shell/state.h) only.
#pragma once

// Runs the whole job on the calling thread; the launcher runs it on its worker thread.
void lc_job();
