/*
 * Turns input commands into focus moves and into actions that the caller carries out.
 * focus_avail_of works out which elements can take the focus, focus_update stores that and repairs
 * the focus to match, and focus_do and focus_set then go by the stored copy, so it has to be
 * updated before they are called. Moves pass over unavailable elements, and one that changes
 * nothing gives ACT_NONE.
 */
#include "shell/focus.h"

namespace {

// Screen order, top to bottom.
const int ORDER[] = {FOCUS_PLAY, FOCUS_SEL, FOCUS_FOUND, FOCUS_LANG};
constexpr int N_ORDER = sizeof ORDER / sizeof ORDER[0];

bool has(const focus_avail &a, int el) {
    return (el == FOCUS_PLAY && a.play) || (el == FOCUS_SEL && a.sel) ||
           (el == FOCUS_FOUND && a.offers > 0) || (el == FOCUS_LANG && a.lang);
}

int pos_of(int el) {
    for (int i = 0; i < N_ORDER; i++)
        if (ORDER[i] == el) return i;
    return -1;
}

// The available element `step` places from the focused one (+1 or -1); with `wrap` the
// order goes round, else it stops at its ends.
int neighbour(const focus_state &f, int step, bool wrap) {
    int at = pos_of(f.el);
    // A focus that is not in ORDER has no place to step from, so either direction lands on the
    // first choice.
    if (at < 0) return focus_first(f.avail);
    for (int k = 1; k < N_ORDER; k++) {
        int i = at + k * step;
        // In C++ the remainder keeps the sign, so N_ORDER is added before the second one: from
        // place 0, step -1 gives -1, then 3, the last of four.
        if (wrap)
            i = (i % N_ORDER + N_ORDER) % N_ORDER;
        else if (i < 0 || i >= N_ORDER)
            break;
        if (has(f.avail, ORDER[i])) return ORDER[i];
    }
    return f.el;
}

bool same_elements(const focus_avail &a, const focus_avail &b) {
    return a.play == b.play && a.sel == b.sel && (a.offers > 0) == (b.offers > 0) &&
           a.lang == b.lang;
}

// A move of the focus (or of the chosen offer); the first key or pad use shows the cues.
focus_act moved(focus_state *f, int el, int offer) {
    // With the cues hidden, even a move to the same element counts as a change, since the ring now
    // has to appear.
    bool changed = el != f->el || offer != f->offer || !f->cues;
    f->el = el;
    f->offer = offer;
    f->cues = true;
    return changed ? ACT_MOVED : ACT_NONE;
}

// A move to `el`, keeping the chosen offer when the focus stays where it is.
focus_act go(focus_state *f, int el) {
    return moved(f, el, el == f->el ? f->offer : 0);
}

focus_act press(focus_state *f) {
    f->cues = true;
    if (!has(f->avail, f->el)) return ACT_NONE;
    if (f->el == FOCUS_PLAY) return ACT_PLAY;
    if (f->el == FOCUS_SEL) return ACT_SELECT;
    if (f->el == FOCUS_LANG) return ACT_LANG;
    return ACT_FOUND;
}

focus_act side(focus_state *f, int step) {
    if (f->el == FOCUS_FOUND && has(f->avail, FOCUS_FOUND)) {
        int o = f->offer + step;
        // Offers do not go round: with 3 of them, a step right from offer 2 stays at 2.
        if (o < 0 || o >= f->avail.offers) o = f->offer;
        return moved(f, f->el, o);
    }
    return go(f, neighbour(*f, step, false));
}

} // namespace

focus_avail focus_avail_of(bool ready, bool busy, int offers) {
    focus_avail a;
    a.play = ready && !busy;
    a.sel = !busy;
    a.offers = busy ? 0 : offers;
    a.lang = !busy;
    return a;
}

int focus_first(const focus_avail &a) {
    if (a.offers > 0) return FOCUS_FOUND;
    if (a.play) return FOCUS_PLAY;
    if (a.sel) return FOCUS_SEL;
    return FOCUS_NONE;
}

int focus_update(focus_state *f, const focus_avail &a) {
    int el = f->el, offer = f->offer;
    // The focus starts afresh only when an element appears or vanishes. Offers dropping from 3 to
    // 2 keep it, and offer 2 becomes 1.
    if (!same_elements(f->avail, a)) {
        f->el = focus_first(a);
        f->offer = 0;
    } else if (f->offer >= a.offers) {
        f->offer = a.offers > 0 ? a.offers - 1 : 0;
    }
    f->avail = a;
    return f->el != el || f->offer != offer;
}

focus_act focus_do(focus_state *f, focus_cmd c) {
    bool idle = f->avail.sel; // no job runs
    switch (c) {
    case CMD_NEXT:
        return go(f, neighbour(*f, 1, true));
    case CMD_PREV:
        return go(f, neighbour(*f, -1, true));
    case CMD_UP:
        return go(f, neighbour(*f, -1, false));
    case CMD_DOWN:
        return go(f, neighbour(*f, 1, false));
    case CMD_LEFT:
        return side(f, -1);
    case CMD_RIGHT:
        return side(f, 1);
    case CMD_PRESS:
        return press(f);
    case CMD_ENTER:
        // Unlike CMD_PRESS, this starts PLAY whenever it is available, whichever element has the
        // focus, and leaves the cues alone.
        if (f->avail.play) return ACT_PLAY;
        return press(f);
    case CMD_START:
        return f->avail.play ? ACT_PLAY : ACT_NONE;
    case CMD_OPEN:
        return idle ? ACT_SELECT : ACT_NONE;
    case CMD_BACK:
        return ACT_CLOSE;
    case CMD_CANCEL:
        return idle ? ACT_CLOSE : ACT_NONE;
    }
    return ACT_NONE;
}

int focus_set(focus_state *f, int el) {
    if (!has(f->avail, el)) return 0;
    go(f, el);
    return 1;
}
