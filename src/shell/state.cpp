#include "shell/state.h"

#include <cstdio>
#include <cstring>

lc_core g_core;
char g_exedir[1100];
char g_track[1024];

void core_clear(lc_core *c) {
    c->total.store(0);
    c->done.store(0);
    c->cancel.store(0);
    memset(c->msg, 0, sizeof c->msg);
    memset(c->src, 0, sizeof c->src);
    memset(c->dst, 0, sizeof c->dst);
    memset(c->list, 0, sizeof c->list);
    memset(c->ini, 0, sizeof c->ini);
    {
        std::lock_guard<std::mutex> g(c->curlock);
        memset(c->cur, 0, sizeof c->cur);
    }
    c->stage.store(0);
}

void core_set_cur(lc_core *c, const char *name) {
    std::lock_guard<std::mutex> g(c->curlock);
    snprintf(c->cur, sizeof c->cur, "%s", name);
}

void core_get_cur(lc_core *c, char *out, int cap) {
    std::lock_guard<std::mutex> g(c->curlock);
    snprintf(out, (size_t)cap, "%s", c->cur);
}
