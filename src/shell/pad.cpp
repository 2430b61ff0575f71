#include "shell/pad.h"

#include "shell/focus.h"

namespace {

constexpr uint16_t DIRS = PAD_UP | PAD_DOWN | PAD_LEFT | PAD_RIGHT;

bool reached(uint32_t now, uint32_t at) {
    return (int32_t)(now - at) >= 0;
}

int abs_of(int v) {
    return v < 0 ? -v : v;
}

// The stick's direction: the axis further out wins once it is beyond the dead zone; the
// direction held before stays while its axis is still beyond half of it.
uint16_t stick_dir(int lx, int ly, uint16_t before) {
    if (before == PAD_UP && ly > PAD_KEEP) return before;
    if (before == PAD_DOWN && ly < -PAD_KEEP) return before;
    if (before == PAD_RIGHT && lx > PAD_KEEP) return before;
    if (before == PAD_LEFT && lx < -PAD_KEEP) return before;
    if (abs_of(lx) <= PAD_DEAD && abs_of(ly) <= PAD_DEAD) return 0;
    if (abs_of(ly) >= abs_of(lx)) return ly > 0 ? PAD_UP : PAD_DOWN;
    return lx > 0 ? PAD_RIGHT : PAD_LEFT;
}

// The D-pad first (one of its directions; opposite ones held together cancel), else the
// stick.
uint16_t dir_of(const pad_read &r, uint16_t before) {
    uint16_t d = r.buttons & DIRS;
    if ((d & (PAD_UP | PAD_DOWN)) == (PAD_UP | PAD_DOWN)) d &= ~(PAD_UP | PAD_DOWN);
    if ((d & (PAD_LEFT | PAD_RIGHT)) == (PAD_LEFT | PAD_RIGHT)) d &= ~(PAD_LEFT | PAD_RIGHT);
    if (d & before) return before;
    if (d & PAD_UP) return PAD_UP;
    if (d & PAD_DOWN) return PAD_DOWN;
    if (d & PAD_LEFT) return PAD_LEFT;
    if (d & PAD_RIGHT) return PAD_RIGHT;
    return stick_dir(r.lx, r.ly, before);
}

int dir_cmd(uint16_t d) {
    if (d == PAD_UP) return CMD_UP;
    if (d == PAD_DOWN) return CMD_DOWN;
    if (d == PAD_LEFT) return CMD_LEFT;
    return CMD_RIGHT;
}

struct button {
    uint16_t bit;
    int cmd;
};
const button BUTTONS[] = {
    {PAD_A, CMD_PRESS}, {PAD_START, CMD_START}, {PAD_BACK, CMD_BACK}, {PAD_B, CMD_CANCEL}};

} // namespace

int pad_step(pad_track *t, const pad_read &r, uint32_t now, bool counts, int *out) {
    uint16_t dir = dir_of(r, t->dir);
    uint16_t down = r.buttons & ~DIRS;
    int n = 0;
    if (!counts || !t->counted) {
        // Nothing held now acts when the readings count (again): only what goes down later.
        t->held = down;
        t->quiet = dir != 0;
    } else {
        for (const button &b : BUTTONS)
            if ((down & b.bit) && !(t->held & b.bit) && n < PAD_CMDS_CAP) out[n++] = b.cmd;
        t->held = down;
        if (dir != t->dir) t->quiet = false;
        if (dir && !t->quiet && (dir != t->dir || reached(now, t->next)) && n < PAD_CMDS_CAP) {
            out[n++] = dir_cmd(dir);
            t->next = now + (dir != t->dir ? PAD_DELAY_MS : PAD_REPEAT_MS);
        }
    }
    t->dir = dir;
    t->counted = counts;
    return n;
}

void pad_lost(pad_track *t) {
    *t = pad_track{};
}

bool pad_due(const pad_slots &s, int slot, uint32_t now, bool front) {
    if (!s.read[slot]) return true;
    uint32_t every = s.on[slot] && front ? PAD_POLL_MS : PAD_PROBE_MS;
    // The clock the timer is measured by is coarse (GetTickCount: about 16 ms on Windows),
    // so a tick may seem a little early; it reads all the same.
    return reached(now, s.last[slot] + every - PAD_POLL_MS);
}

void pad_seen(pad_slots *s, int slot, bool on, uint32_t now) {
    s->on[slot] = on;
    s->last[slot] = now;
    s->read[slot] = true;
}

uint32_t pad_period(const pad_slots &s, bool front) {
    for (int i = 0; i < PAD_SLOTS; i++)
        if (s.on[i] && front) return PAD_POLL_MS;
    return PAD_PROBE_MS;
}
