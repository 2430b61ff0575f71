// xinput1_4.dll stand-in for the tests: the pads are read from the file named by
// QV2_PAD_STATE, again whenever its time or size has changed since the last call, so a
// test moves a new file into place and the next read sees it (and an unchanged file costs
// little more than a real pad's read: bench/idle_cpu.sh). One line for each slot with a
// pad:
//   SLOT SERIAL BUTTONS LX LY
// (BUTTONS as XINPUT_GAMEPAD.wButtons, in hex with 0x or decimal; SERIAL becomes the
// packet number). A slot that is not listed, or no file, has no pad. Every read of a
// slot is recorded in the file named by QV2_PAD_LOG, one line each:
//   SLOT SERIAL   (SERIAL -1: no pad)
// so that a test can wait until the launcher has read a state, and count its reads
// (without QV2_PAD_LOG nothing is recorded).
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

// The state file as last read, and the time and size it had then.
pad_line pads[XUSER_MAX_COUNT];
bool listed[XUSER_MAX_COUNT];
FILETIME seen_time;
DWORD seen_size;
bool seen;

void reread(const wchar_t *path) {
    for (bool &l : listed) l = false;
    FILE *fp = _wfopen(path, L"rb");
    if (!fp) return;
    char line[200];
    while (fgets(line, sizeof line, fp)) {
        pad_line p;
        if (sscanf(line, "%d %ld %i %d %d", &p.slot, &p.serial, (int *)&p.buttons, &p.lx, &p.ly) ==
                5 &&
            p.slot >= 0 && p.slot < XUSER_MAX_COUNT) {
            pads[p.slot] = p;
            listed[p.slot] = true;
        }
    }
    fclose(fp);
}

// The line of `slot` in the state file; false when it has none.
bool read_state(DWORD slot, pad_line *out) {
    wchar_t path[1200];
    DWORD n = GetEnvironmentVariableW(L"QV2_PAD_STATE", path, 1200);
    if (n == 0 || n >= 1200) return false;
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &a)) {
        seen = false;
        return false;
    }
    if (!seen || CompareFileTime(&a.ftLastWriteTime, &seen_time) != 0 ||
        a.nFileSizeLow != seen_size) {
        reread(path);
        seen_time = a.ftLastWriteTime;
        seen_size = a.nFileSizeLow;
        seen = true;
    }
    if (!listed[slot]) return false;
    *out = pads[slot];
    return true;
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
