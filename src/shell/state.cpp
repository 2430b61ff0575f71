#include "shell/state.h"

#include <cstdio>
#include <cstring>

#include "core/visible.h"

lc_core g_core;
char g_exedir[LC_DIR_CAP];
char g_track[LC_PATH_CAP];

void core_clear(lc_core *c) {
    c->total.store(0);
    c->done.store(0);
    c->cancel.store(0);
    memset(c->msg, 0, sizeof c->msg);
    memset(&c->said, 0, sizeof c->said);
    memset(c->src, 0, sizeof c->src);
    memset(c->dst, 0, sizeof c->dst);
    memset(c->list, 0, sizeof c->list);
    memset(c->ini, 0, sizeof c->ini);
    memset(c->tmp, 0, sizeof c->tmp);
    memset(c->why, 0, sizeof c->why);
    memset(c->form, 0, sizeof c->form);
    memset(c->label, 0, sizeof c->label);
    memset(c->digest, 0, sizeof c->digest);
    memset(c->about, 0, sizeof c->about);
    {
        std::lock_guard<std::mutex> g(c->curlock);
        memset(c->cur, 0, sizeof c->cur);
    }
    c->stage.store(STAGE_IDLE);
}

int core_job_inputs(lc_core *c, const char *src, const char *dst, const char *list, const char *ini,
                    const char *tmp) {
    core_clear(c);
    // The single & runs all five copies with no short circuit, and one that does not fit makes the
    // result 0.
    int whole = lc_cpy(c->src, sizeof c->src, src) & lc_cpy(c->dst, sizeof c->dst, dst) &
                lc_cpy(c->list, sizeof c->list, list) & lc_cpy(c->ini, sizeof c->ini, ini) &
                lc_cpy(c->tmp, sizeof c->tmp, tmp);
    // A cut path names another file or folder: a destination above the intended one, or an
    // unpack folder whose removal would take the launcher's folder with it.
    if (!whole) {
        // Clearing again also drops the paths that did fit.
        core_clear(c);
        return -1;
    }
    c->stage.store(STAGE_VERIFY, std::memory_order_release);
    return 0;
}

void core_set_cur(lc_core *c, const char *name) {
    std::lock_guard<std::mutex> g(c->curlock);
    // The name is the dump's and goes to the screen and the screen reader as it is shown.
    lc_visible(name, strlen(name), c->cur, sizeof c->cur);
}

void core_get_cur(lc_core *c, char *out, int cap) {
    std::lock_guard<std::mutex> g(c->curlock);
    lc_cpy(out, (size_t)cap, c->cur);
}
