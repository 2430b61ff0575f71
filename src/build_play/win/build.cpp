// Placeholder until the build launch lands: the launcher reports that it cannot build.
#include "build_play/win/build.h"

#include "shell/win/launcher.h"

void start_build() {
    g_busy = false;
    g_phase = 0;
    g_ready = false;
    KillTimer(g_hw, 1);
    set_status(L"Could not start the build (launcher\\run.bat is missing next to Quorvantel2.exe).", 1);
}

void build_tick() {}

void do_play() {
    set_status(L"Could not start the game (launcher\\run.bat is missing).", 1);
    InvalidateRect(g_hw, nullptr, FALSE);
}

void stop_build() {}
