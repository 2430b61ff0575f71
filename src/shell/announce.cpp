/*
 * Compares the cut text and the percentage's tens with those last announced: 39 to 40 is news, 40
 * to 41 is not.
 */
#include "shell/announce.h"

#include <cwchar>

int ann_due(ann_state *a, const wchar_t *text, int pct) {
    int tens = pct < 0 ? -1 : pct / 10;
    wchar_t now[ANN_CAP];
    int n = 0;
    for (; n < ANN_CAP - 1 && text[n]; n++) now[n] = text[n];
    now[n] = 0;
    if (a->any && tens == a->tens && wcscmp(now, a->said) == 0) return 0;
    wcscpy(a->said, now);
    a->tens = tens;
    a->any = true;
    return 1;
}
