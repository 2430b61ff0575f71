// The keyboard focus among the launcher's elements and what each key or pad button does:
// the rules alone, over what the window says is available, for the window (shell/win) to
// apply. Portable; window thread only.
#pragma once

// The elements that can hold the focus, in their order on the screen, top to bottom: PLAY,
// SELECT FILES, and in the status panel a dump found without the file dialog (an offer of
// one or several files), and last the language control. FOCUS_NONE while nothing can be
// pressed (a job runs).
enum focus_el { FOCUS_NONE = 0, FOCUS_PLAY = 1, FOCUS_SEL = 2, FOCUS_FOUND = 3, FOCUS_LANG = 4 };

// What may take the focus now.
struct focus_avail {
    bool play;  // PLAY is unlocked: Ready, no job
    bool sel;   // SELECT FILES can be pressed: no job
    int offers; // dumps offered in the panel (0: no offer, and no FOCUS_FOUND)
    bool lang;  // the language can be changed: no job
};

struct focus_state {
    int el = FOCUS_NONE;
    int offer = 0; // the offer chosen among `avail.offers`, while el is FOCUS_FOUND
    focus_avail avail = {};
    // The ring shows: keys or the pad were used (or the system always shows cues). As the
    // platform does, it stays shown from then on.
    bool cues = false;
};

// What keys and pad buttons ask for.
enum focus_cmd {
    CMD_NEXT,   // Tab: the next element, round to the first
    CMD_PREV,   // Shift+Tab: the previous one, round to the last
    CMD_UP,     // Up: the previous element, stopping at the first
    CMD_DOWN,   // Down: the next one, stopping at the last
    CMD_LEFT,   // Left: the previous offer on FOCUS_FOUND, else as Up
    CMD_RIGHT,  // Right: the next offer on FOCUS_FOUND, else as Down
    CMD_PRESS,  // Space, pad A: presses the focused element
    CMD_ENTER,  // Enter: PLAY in Ready, else as CMD_PRESS
    CMD_START,  // pad Start: PLAY in Ready, else nothing
    CMD_OPEN,   // Ctrl+O: SELECT FILES
    CMD_BACK,   // pad Back/View: as Escape, closing the window in every state
    CMD_CANCEL, // pad B: as Escape, but nothing while a job runs
};

// What the window does with a command.
enum focus_act {
    ACT_NONE,   // nothing
    ACT_MOVED,  // the focus, the chosen offer or the cues changed: repaint
    ACT_PLAY,   // PLAY
    ACT_SELECT, // SELECT FILES
    ACT_FOUND,  // take the offer `offer` of the focus state
    ACT_CLOSE,  // close the window as Escape does
    ACT_LANG,   // step to the next language
};

// What is available in the launcher's state: no job (`busy` false) for any element, Ready
// for PLAY.
focus_avail focus_avail_of(bool ready, bool busy, int offers);
// The first focus among `a`: an offer when there is one, else PLAY when it is unlocked, else
// SELECT FILES, else FOCUS_NONE.
int focus_first(const focus_avail &a);
// Gives the model what is available now. When that differs from before in which elements
// are there, the focus goes to the first focus (the road goes on from what has just come:
// PLAY after a build, SELECT FILES after a failure); a changed number of offers only keeps
// the chosen one in range. 1 when the focus or the chosen offer changed.
int focus_update(focus_state *f, const focus_avail &a);
// Applies a command to the model and says what the window does.
focus_act focus_do(focus_state *f, focus_cmd c);
// Focuses `el` (a screen reader's choice) when it is available: 1 when it then has the
// focus, else 0 with the focus left where it was.
int focus_set(focus_state *f, int el);
