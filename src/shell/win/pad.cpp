#include "shell/win/pad.h"

#include <xinput.h>

#include "shell/pad.h"
#include "shell/win/input.h"
#include "shell/win/launcher.h"

namespace {

typedef DWORD(WINAPI *get_state_fn)(DWORD, XINPUT_STATE *);

get_state_fn get_state;
pad_slots slots;
pad_track tracks[PAD_SLOTS];
UINT period;

void arm(HWND hwnd, UINT ms) {
    if (ms == period) return;
    SetTimer(hwnd, PAD_TIMER, ms, nullptr);
    period = ms;
}

// The pad acts only on the window in front, and never while a dialog of the launcher's
// own (the file dialog) is open over it.
bool in_front(HWND hwnd) {
    return GetForegroundWindow() == hwnd && IsWindowEnabled(hwnd);
}

} // namespace

void pad_start(HWND hwnd) {
    // By name, so the search order of the program's own folder first applies, as for every
    // program that uses XInput: the distribution folder is the player's own.
    const wchar_t *const names[] = {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"};
    for (const wchar_t *name : names) {
        HMODULE m = LoadLibraryW(name);
        if (!m) continue;
        get_state = (get_state_fn)(void *)GetProcAddress(m, "XInputGetState");
        if (get_state) break;
        FreeLibrary(m);
    }
    if (get_state) arm(hwnd, PAD_POLL_MS);
}

bool pad_tick(HWND hwnd) {
    if (!get_state) return false;
    bool front = in_front(hwnd);
    uint32_t now = GetTickCount();
    // Every slot is read and its commands collected before any acts: a command may run the
    // file dialog, whose own message loop reads the pads again meanwhile.
    int cmds[PAD_SLOTS * PAD_CMDS_CAP];
    int n = 0;
    for (int i = 0; i < PAD_SLOTS; i++) {
        if (!pad_due(slots, i, now, front)) continue;
        XINPUT_STATE st = {};
        bool on = get_state((DWORD)i, &st) == ERROR_SUCCESS;
        if (!on && slots.on[i]) pad_lost(&tracks[i]);
        pad_seen(&slots, i, on, now);
        if (!on) continue;
        pad_read r = {st.Gamepad.wButtons, st.Gamepad.sThumbLX, st.Gamepad.sThumbLY};
        n += pad_step(&tracks[i], r, now, front, cmds + n);
    }
    arm(hwnd, pad_period(slots, front));
    for (int k = 0; k < n && IsWindow(hwnd) && in_front(hwnd); k++)
        on_command(hwnd, (focus_cmd)cmds[k]);
    return n > 0;
}

void pad_front(HWND hwnd) {
    if (get_state) arm(hwnd, PAD_POLL_MS);
}
