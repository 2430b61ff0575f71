// Disc file names that must never reach the file system as given.
#pragma once

// 1 when some folder or file name of the disc path `path` (parts joined by "/") would not
// name an ordinary file on Windows: a device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, CONIN$, CONOUT$; any case, with or without an extension), a name holding ":"
// (an alternate data stream) or a control byte (1-31, 127), or a name made only of dots
// and spaces (Windows strips trailing dots and spaces, so ".. " would climb out of the
// destination). 0 otherwise.
int lc_unsafe_name(const char *path);
