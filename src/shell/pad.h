// A game pad as the launcher reads it: the readings of a pad turned into focus commands
// (shell/focus.h) the way keys give them, and when each pad slot is read. Portable: the
// Windows layer (shell/win/pad.cpp) reads XInput and hands the readings here.
#pragma once
#include <cstdint>

// The bits of XInput's XINPUT_GAMEPAD.wButtons that the launcher reads.
inline constexpr uint16_t PAD_UP = 0x0001;
inline constexpr uint16_t PAD_DOWN = 0x0002;
inline constexpr uint16_t PAD_LEFT = 0x0004;
inline constexpr uint16_t PAD_RIGHT = 0x0008;
inline constexpr uint16_t PAD_START = 0x0010;
inline constexpr uint16_t PAD_BACK = 0x0020; // "View" on newer pads
inline constexpr uint16_t PAD_A = 0x1000;
inline constexpr uint16_t PAD_B = 0x2000;

// The left stick counts as a direction beyond XInput's own dead zone for it
// (XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE), and keeps counting until it falls back below half
// of it, so a stick resting near the edge does not chatter.
inline constexpr int PAD_DEAD = 7849;
inline constexpr int PAD_KEEP = PAD_DEAD / 2;
// A held direction repeats like a held key: once at once, again after the delay, then at
// the repeat rate.
inline constexpr uint32_t PAD_DELAY_MS = 400;
inline constexpr uint32_t PAD_REPEAT_MS = 120;

// One reading of a pad: the buttons and the left stick (XInput's axes, y upward).
struct pad_read {
    uint16_t buttons;
    int16_t lx, ly;
};

// What one pad's earlier readings left behind.
struct pad_track {
    uint16_t held = 0;    // buttons down at the last reading
    uint16_t dir = 0;     // the direction held (one of PAD_UP ... PAD_RIGHT), 0 for none
    bool quiet = false;   // `dir` was already held when the reading began to count
    uint32_t next = 0;    // when the held direction repeats
    bool counted = false; // the last reading counted (the window was in front)
};

inline constexpr int PAD_CMDS_CAP = 8;

// A reading at `now` (milliseconds, any origin; wrapping is fine). Writes the commands it
// gives (focus_cmd values) into `out`, at most PAD_CMDS_CAP, and returns their number.
// Buttons act when they go down; a direction also repeats. With `counts` false (the window
// is not in front) the reading is only remembered and gives nothing, and what is held then
// gives nothing once it counts again, until it is let go.
int pad_step(pad_track *t, const pad_read &r, uint32_t now, bool counts, int *out);
// The pad has gone: nothing is held any more.
void pad_lost(pad_track *t);

// The slots that XInput numbers, and how often they are read: a pad every PAD_POLL_MS
// while the window is in front; a slot without a pad, and every slot while the window is
// behind another, only every PAD_PROBE_MS (on Windows a read of an empty slot is slow).
inline constexpr int PAD_SLOTS = 4;
inline constexpr uint32_t PAD_POLL_MS = 30;
inline constexpr uint32_t PAD_PROBE_MS = 3000;

struct pad_slots {
    bool on[PAD_SLOTS] = {};       // a pad answered at the last read
    uint32_t last[PAD_SLOTS] = {}; // when the slot was last read
    bool read[PAD_SLOTS] = {};     // it has been read at all
};

// Whether `slot` is read at `now`.
bool pad_due(const pad_slots &s, int slot, uint32_t now, bool front);
// Records a read of `slot` at `now`: a pad answered or not.
void pad_seen(pad_slots *s, int slot, bool on, uint32_t now);
// The period of the timer that reads the slots.
uint32_t pad_period(const pad_slots &s, bool front);
