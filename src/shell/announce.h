// When a screen reader is told that the status panel changed: on every change of what it
// says, but a running percentage only when it reaches another ten, so that a reader is not
// flooded on every tick of a job. Portable; window thread only.
#pragma once

inline constexpr int ANN_CAP = 600;

struct ann_state {
    wchar_t said[ANN_CAP] = {}; // the text last announced, without its percentage
    int tens = -1;              // its percentage's tens then (-1: it had none)
    bool any = false;           // anything was announced yet
};

// `text` is what the panel says apart from a percentage (the status text, or the job's
// title as it reads at 0 %; cut to ANN_CAP - 1 units), `pct` the percentage shown with it
// or -1 when there is none. 1 when this is news for the reader (and it is remembered as
// said), else 0.
int ann_due(ann_state *a, const wchar_t *text, int pct);
