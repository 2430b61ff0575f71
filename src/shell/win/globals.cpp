/*
 * Holds the state that the window thread's handlers share, and the functions that replace the
 * status text along with its failure flag, hint and page. A text enters g_said in its languages
 * first and g_status is derived from it, so a language change can redo the display without the
 * call that set it. Ending a job clears the job's state before the new status goes in.
 */
#include "shell/win/launcher.h"

#include "disc_import/win/found.h"
#include "presentation/layout.h"
#include "lang/lang.h"

#include <cstring>

double g_sc = 1.0;
int g_cw = DESIGN_W;
int g_ch = DESIGN_H;
img g_bg, g_play, g_off, g_sel;
img s_bg, s_play, s_off, s_sel;
HFONT g_f1;
HFONT g_f2;
HFONT g_f3;
HWND g_hw;
bool g_ready;
bool g_exit;
bool g_busy;
int g_phase;
HANDLE g_th;
wchar_t g_status[STATUS_CAP];
int g_err;
int g_bpct;
const char *g_bmsg = "";
int g_bbase = -1;
uint32_t g_bt1;
uint32_t g_bt0;
int g_bpart;
HANDLE g_bp;
bool g_bfail;
const char *g_hint;
lc_said g_said;
int g_spage;
focus_state g_focus;
char g_pick[LC_PATH_CAP];

void status_relang() {
    const char *t = g_said.text[g_lang >= 0 && g_lang < SAY_LANGS ? g_lang : LANG_EN];
    // A language with no text of its own shows English, unless that is empty too.
    if (!t[0] && g_said.text[LANG_EN][0]) t = g_said.text[LANG_EN];
    lang_widen(t, g_status, STATUS_CAP);
    g_spage = 0;
}

void set_status_said(const lc_said *said, int err) {
    // set_status and end_job pass g_said itself, and memcpy must not be given overlapping memory.
    if (said != &g_said) memcpy(&g_said, said, sizeof g_said);
    status_relang();
    g_err = err;
    g_hint = nullptr;
    // Every failure text starts at its first part; the turns run only while one shows.
    g_spage = 0;
    // Waiting for a disc again, the launcher looks for one where players keep dumps.
    if (err && g_hw) PostMessageW(g_hw, WM_LOOK, 0, 0);
    if (g_hw) {
        // Setting the same timer id again restarts its period, so a new failure's first part stays
        // the full 5000 ms.
        if (err)
            SetTimer(g_hw, PAGE_TIMER, PAGE_MS, nullptr);
        else
            KillTimer(g_hw, PAGE_TIMER);
    }
}

void set_status(const char *text, int err) {
    say_as(&g_said, text);
    set_status_said(&g_said, err);
}

void end_job_said(const lc_said *said, int err, bool ready) {
    g_busy = false;
    g_phase = PHASE_NONE;
    KillTimer(g_hw, JOB_TIMER);
    g_ready = ready;
    set_status_said(said, err);
}

void end_job(const char *text, int err, bool ready) {
    say_as(&g_said, text);
    end_job_said(&g_said, err, ready);
}
