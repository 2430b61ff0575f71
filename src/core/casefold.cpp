/*
 * Folds ASCII by arithmetic and the rest of the plane by binary search in a run table, which must
 * stay sorted by first.
 */
#include "core/casefold.h"

#include "core/casefold_table.h"

uint32_t lc_upper(uint32_t cp) {
    if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
    if (cp > 0xFFFF) return cp;
    // The last run that starts at or before `cp`.
    int lo = 0, hi = (int)(sizeof LC_CASE_RUNS / sizeof LC_CASE_RUNS[0]);
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (LC_CASE_RUNS[mid].first <= cp)
            lo = mid;
        else
            hi = mid;
    }
    const lc_case_run &r = LC_CASE_RUNS[lo];
    // The search can also end on a run that does not hold cp: before the first run, in a gap, or
    // between steps (with step 2, first + 1 stays itself).
    if (cp < r.first || cp > r.last || (cp - r.first) % r.step != 0) return cp;
    return (uint32_t)((int32_t)cp + r.delta);
}
