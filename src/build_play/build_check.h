// Whether the game has to be built: qv2.exe present and qv2.ver equal to VERSION.txt.
#pragma once

// 1 when a build is needed, 0 when the built game is up to date. Reads g_exedir.
int needs_build();
// Reads at most 199 bytes of g_exedir + `name` (qv2.ver, VERSION.txt) into `out` (200
// bytes) without the trailing line ends and spaces. 0 when the file is missing.
int read_ver(const char *name, char *out);
