// The launcher's process-wide state that the portable code shares: the job record that
// the extraction worker fills, the launcher folder and the chosen data track. The
// window-side state (handles, images, fonts, flags) lives in shell/win/launcher.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

// The job record shared by the window thread and the extraction worker. Counters and
// `stage` are atomics: the worker stores `stage` last with release order, so a reader that
// acquires `stage` also sees what it announces (`total` before 2, `msg` before -1, `done`
// before 3). `cur` is rewritten while the window thread copies it, so both sides go
// through core_set_cur / core_get_cur, which hold `curlock`.
struct lc_core {
    std::atomic<int64_t> total{0};
    std::atomic<int64_t> done{0};
    std::atomic<int> stage{0};
    char msg[512] = {};
    char cur[260] = {};
    char src[1024] = {};
    char dst[1024] = {};
    char list[1024] = {};
    char ini[1024] = {}; // the saved state, withdrawn before the first write into dst; or empty
    std::atomic<int> cancel{0};
    std::mutex curlock;
};

extern lc_core g_core;

// Empties the whole record. Window thread only, while no worker runs.
void core_clear(lc_core *c);
// Sets `cur` (cut to 259 bytes) under the record's lock.
void core_set_cur(lc_core *c, const char *name);
// Copies `cur` into `out` of `cap` bytes under the record's lock; never reads past it.
void core_get_cur(lc_core *c, char *out, int cap);

// The launcher folder in UTF-8 with `/` separators and a trailing `/`.
extern char g_exedir[1100];
// Path of the chosen data track file (UTF-8).
extern char g_track[1024];
