// xinput1_4.dll stand-in for the tests: the pads are read from the file named by
// QV2_PAD_STATE, again at every call, so a test moves a new file into place and the next
// read sees it. One line for each slot with a pad:
//   SLOT SERIAL BUTTONS LX LY
// (BUTTONS as XINPUT_GAMEPAD.wButtons, in hex with 0x or decimal; SERIAL becomes the
// packet number). A slot that is not listed, or no file, has no pad. Every read of a
// slot is recorded in the file named by QV2_PAD_LOG, one line each:
//   SLOT SERIAL   (SERIAL -1: no pad)
// so that a test can wait until the launcher has read a state, and count its reads.
#include <windows.h>
#include <xinput.h>

#include <cstdio>

namespace {

struct pad_line {
    int slot;
    long serial;
    unsigned buttons;
    int lx, ly;
};

// The line of `slot` in the state file; false when it has none.
bool read_state(DWORD slot, pad_line *out) {
    wchar_t path[1200];
    DWORD n = GetEnvironmentVariableW(L"QV2_PAD_STATE", path, 1200);
    if (n == 0 || n >= 1200) return false;
    FILE *fp = _wfopen(path, L"rb");
    if (!fp) return false;
    bool found = false;
    char line[200];
    while (!found && fgets(line, sizeof line, fp)) {
        pad_line p;
        if (sscanf(line, "%d %ld %i %d %d", &p.slot, &p.serial, (int *)&p.buttons, &p.lx, &p.ly) ==
                5 &&
            p.slot == (int)slot) {
            *out = p;
            found = true;
        }
    }
    fclose(fp);
    return found;
}

void record(DWORD slot, long serial) {
    wchar_t path[1200];
    DWORD n = GetEnvironmentVariableW(L"QV2_PAD_LOG", path, 1200);
    if (n == 0 || n >= 1200) return;
    if (FILE *fp = _wfopen(path, L"ab")) {
        fprintf(fp, "%lu %ld\n", slot, serial);
        fclose(fp);
    }
}

} // namespace

extern "C" {

__declspec(dllexport) DWORD WINAPI XInputGetState(DWORD slot, XINPUT_STATE *state) {
    pad_line p;
    if (slot >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
    if (!read_state(slot, &p)) {
        record(slot, -1);
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    record(slot, p.serial);
    ZeroMemory(state, sizeof *state);
    state->dwPacketNumber = (DWORD)p.serial;
    state->Gamepad.wButtons = (WORD)p.buttons;
    state->Gamepad.sThumbLX = (SHORT)p.lx;
    state->Gamepad.sThumbLY = (SHORT)p.ly;
    return ERROR_SUCCESS;
}

__declspec(dllexport) DWORD WINAPI
    XInputGetCapabilities(DWORD slot, DWORD, XINPUT_CAPABILITIES *caps) {
    pad_line p;
    if (slot >= XUSER_MAX_COUNT || !caps) return ERROR_BAD_ARGUMENTS;
    if (!read_state(slot, &p)) return ERROR_DEVICE_NOT_CONNECTED;
    ZeroMemory(caps, sizeof *caps);
    caps->Type = XINPUT_DEVTYPE_GAMEPAD;
    caps->SubType = XINPUT_DEVSUBTYPE_GAMEPAD;
    return ERROR_SUCCESS;
}

} // extern "C"
