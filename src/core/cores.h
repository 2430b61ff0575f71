// What the worker threads of the decoders need from the system: how many cores this
// process may run on, and a priority below the window's, so that the window keeps painting
// and answering while they decode (core/posix and core/win).
#pragma once

// The cores this process may run on (its affinity), at least 1.
int lc_cores();
// Lowers the calling thread's priority below the window's thread (Windows); elsewhere it
// leaves the thread as it is.
void lc_thread_below();
