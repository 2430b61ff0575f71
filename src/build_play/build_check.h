// Whether the game has to be built: qv2.exe present and qv2.ver equal to VERSION.txt.
#pragma once

// 1 when a build is needed, 0 when the built game is up to date. Reads g_exedir.
int needs_build();
