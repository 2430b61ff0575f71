// The launcher's process-wide state that the portable code shares: the job record that
// the extraction worker fills, the launcher folder and the chosen data track. The
// window-side state (handles, images, fonts, flags) lives in shell/win/launcher.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/lc_file.h"
#include "lang/say.h"

// The stages of an extraction job, in g_core.stage.
inline constexpr int STAGE_IDLE = 0;    // no job since the record was cleared
inline constexpr int STAGE_VERIFY = 1;  // verifying the disc
inline constexpr int STAGE_COPY = 2;    // copying; `total` is set
inline constexpr int STAGE_DONE = 3;    // finished; `done` equals `total`
inline constexpr int STAGE_UNPACK = 4;  // unpacking a dump from its archive (before VERIFY)
inline constexpr int STAGE_FAILED = -1; // ended with the text in `msg`

// The job that runs, in the window's g_phase.
inline constexpr int PHASE_NONE = 0;
inline constexpr int PHASE_EXTRACT = 1;
inline constexpr int PHASE_BUILD = 2;

inline constexpr int LC_MSG_CAP = 512;   // a failure text of the worker
inline constexpr int LC_CUR_CAP = 260;   // a disc path: at most 259 bytes
inline constexpr int LC_WHY_CAP = 24;    // the short cause of a failure, for tools and tests
inline constexpr int LC_ABOUT_CAP = 256; // what the system area says (disc_import/sysarea.h)

// The job record shared by the window thread and the extraction worker. Counters and
// `stage` are atomics: the worker stores `stage` last with release order, so a reader that
// acquires `stage` also sees what it announces (`total` before 2, `msg` before -1, `done`
// before 3). `cur` is rewritten while the window thread copies it, so both sides go
// through core_set_cur / core_get_cur, which hold `curlock`.
struct lc_core {
    std::atomic<int64_t> total{0};
    std::atomic<int64_t> done{0};
    std::atomic<int> stage{0};
    char msg[LC_MSG_CAP] = {};
    lc_said said = {}; // `msg` in every language (lang/say.h), written with it
    char cur[LC_CUR_CAP] = {};
    char src[LC_PATH_CAP] = {};
    char dst[LC_PATH_CAP] = {};
    char list[LC_PATH_CAP] = {};
    // The saved state, withdrawn before the first write into dst (or empty); the folder
    // where a dump in an archive is unpacked, removed at the end (or empty).
    char ini[LC_PATH_CAP] = {};
    char tmp[LC_PATH_CAP] = {};
    std::atomic<int> cancel{0};
    std::mutex curlock;
    // What the job found, for the player's report of the details: written by the worker
    // before the stage that ends the job, read on the window thread only after the worker
    // thread has ended. Each stays empty when the job did not get that far.
    char why[LC_WHY_CAP] =
        {};               // which check ended the job ("damaged", "cut", ...); empty on success
    char form[48] = {};   // how the dump holds the data track, in words
    char label[33] = {};  // the volume label, trimmed
    char digest[41] = {}; // the boot file's SHA-1, lower-case hex
    char about[LC_ABOUT_CAP] = {}; // what the system area's header says (sa_about)
};

extern lc_core g_core; // the job record (its type keeps the launcher's specified name)

// Empties the whole record. Window thread only, while no worker runs.
void core_clear(lc_core *c);
// Sets `cur` to `name` shown visibly (lc_visible, cut to 259 bytes) under the record's lock.
void core_set_cur(lc_core *c, const char *name);
// Copies `cur` into `out` of `cap` bytes under the record's lock; never reads past it.
void core_get_cur(lc_core *c, char *out, int cap);
// Empties the record and sets the job's inputs: the dump to read (a data track, .cue, CHD,
// or an archive holding one of those or a .gdi set), the destination folder, the listing
// (empty: none), the saved state to withdraw before the first write (empty: none) and the
// folder where a dump in an archive is unpacked (empty: archives are not taken); then the
// stage is STAGE_VERIFY, and 0. When a path does not fit its field (LC_PATH_CAP), -1 with
// the record left empty and idle: no path is ever kept cut.
int core_job_inputs(lc_core *c, const char *src, const char *dst, const char *list, const char *ini,
                    const char *tmp);

// The launcher folder in UTF-8 with `/` separators and a trailing `/`: at most 1099 bytes
// (start-up refuses a longer one), so it and a name of up to 100 bytes always fit in
// LC_FMT_CAP bytes. The job's own paths are shorter still (lc_job_beside).
extern char g_exedir[LC_DIR_CAP];
// Path of the chosen data track file (UTF-8).
extern char g_track[LC_PATH_CAP];
